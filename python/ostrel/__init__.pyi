# Type hints of the package ostrel; the docstrings are in the modules.
import os
from typing import Iterator, Literal, Mapping, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Bytes = Union[bytes, bytearray, memoryview, npt.NDArray[np.uint8]]
_Mode = Union[
    Literal[
        "stereo",
        "joint_stereo",
        "dual_channel",
        "mono",
        "joint-stereo",
        "dual-channel",
        "single-channel",
    ],
    int,
]
_Samples = Union[npt.NDArray[np.int16], npt.NDArray[np.float32], npt.NDArray[np.float64]]
_Emphasis = Union[Literal["none", "50/15", "ccitt_j17"], int]
_Charset = Literal["utf8", "ebu_latin"]

__version__: str
library_version: str
MODES: Tuple[str, str, str, str]
EMPHASES: Mapping[str, int]
ERROR_INVALID_ARGUMENT: int
ERROR_SAMPLE_RATE: int
ERROR_BITRATE: int
ERROR_BUFFER_TOO_SMALL: int
ERROR_FINISHED: int
ERROR_OUT_OF_MEMORY: int
ERROR_RESOURCE: int

class Error(Exception):
    code: Optional[int]
    def __init__(self, message: str, code: Optional[int] = ...) -> None: ...

class SettingsError(Error, ValueError): ...

class Encoder:
    def __init__(
        self,
        rate: int,
        channels: int,
        *,
        layer: int = ...,
        bitrate: Optional[int] = ...,
        mode: Optional[_Mode] = ...,
        psymodel: int = ...,
        crc: bool = ...,
        emphasis: _Emphasis = ...,
        copyright: bool = ...,
        original: bool = ...,
        threads: int = ...,
        dab: bool = ...,
        pad: Optional[int] = ...,
    ) -> None: ...
    @property
    def channels(self) -> int: ...
    @property
    def bitrate(self) -> int: ...
    @property
    def samples_per_frame(self) -> int: ...
    @property
    def frames(self) -> int: ...
    def encode(self, samples: _Samples) -> bytes: ...
    def finish(self) -> bytes: ...
    def set_label(self, label: Union[str, bytes], charset: _Charset = ...) -> None: ...
    def remove_label(self) -> None: ...
    def set_raw_xpad(
        self, data: bytes, kind: Literal["short", "variable"] = ..., ci: bool = ...
    ) -> None: ...

def encode(
    samples: _Samples,
    rate: int,
    *,
    layer: int = ...,
    bitrate: Optional[int] = ...,
    mode: Optional[_Mode] = ...,
    psymodel: int = ...,
    crc: bool = ...,
    emphasis: _Emphasis = ...,
    copyright: bool = ...,
    original: bool = ...,
    threads: int = ...,
    dab: bool = ...,
    pad: Optional[int] = ...,
    labels: Optional[Sequence[Union[str, bytes]]] = ...,
    label_time: float = ...,
) -> bytes: ...

class Frame:
    @property
    def samples(self) -> npt.NDArray[np.int16]: ...
    @property
    def frame_number(self) -> int: ...
    @property
    def layer(self) -> int: ...
    @property
    def mode(self) -> int: ...
    @property
    def mode_extension(self) -> int: ...
    @property
    def bitrate_kbps(self) -> int: ...
    @property
    def sample_rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def crc_protected(self) -> bool: ...
    @property
    def crc_failed(self) -> bool: ...
    @property
    def clipped(self) -> int: ...
    @property
    def samples_per_channel(self) -> int: ...
    @property
    def emphasis(self) -> int: ...
    @property
    def copyright(self) -> bool: ...
    @property
    def original(self) -> bool: ...
    @property
    def scf_crc_checked(self) -> bool: ...
    @property
    def scf_crc_failed_groups(self) -> int: ...
    @property
    def label_changed(self) -> bool: ...
    @property
    def label(self) -> str: ...
    @property
    def label_bytes(self) -> bytes: ...
    @property
    def label_charset(self) -> _Charset: ...
    @property
    def xpad(self) -> bytes: ...
    @property
    def bytes_missing(self) -> int: ...

class Decoder:
    def __init__(self, half_rate: bool = ..., threads: int = ..., dab: bool = ...) -> None: ...
    @property
    def half_rate(self) -> bool: ...
    @property
    def scf_crc_errors(self) -> int: ...
    @property
    def bytes_skipped(self) -> int: ...
    @property
    def crc_failures(self) -> int: ...
    @property
    def cut_short(self) -> int: ...
    @property
    def bytes_missing(self) -> int: ...
    @property
    def format_changes(self) -> int: ...
    @property
    def rate_changes(self) -> int: ...
    @property
    def channel_changes(self) -> int: ...
    def seek(self, sample: int) -> int: ...
    def feed(self, data: _Bytes) -> Decoder: ...
    def finish(self) -> Decoder: ...
    def reset(self) -> Decoder: ...
    def __iter__(self) -> Iterator[Frame]: ...

class StreamInfo:
    version: int
    layer: int
    sample_rate: int
    channels: int
    mode: int
    bitrate_kbps: int
    frame_bytes: int
    samples_per_frame: int
    first_frame_offset: int
    duration_estimate: int
    duration_exact: bool

def info(data: _Bytes) -> StreamInfo: ...
@overload
def decode(
    data: _Bytes,
    *,
    half_rate: bool = ...,
    threads: int = ...,
    dtype: Literal["int16"] = ...,
) -> Tuple[npt.NDArray[np.int16], int]: ...
@overload
def decode(
    data: _Bytes, *, half_rate: bool = ..., threads: int = ..., dtype: Literal["float32"]
) -> Tuple[npt.NDArray[np.float32], int]: ...
def encode_file(
    src: _Path,
    dst: _Path,
    *,
    raw: bool = ...,
    rate: Optional[int] = ...,
    channels: Optional[int] = ...,
    layer: int = ...,
    bitrate: Optional[int] = ...,
    mode: Optional[_Mode] = ...,
    psymodel: int = ...,
    crc: bool = ...,
    emphasis: _Emphasis = ...,
    copyright: bool = ...,
    original: bool = ...,
    threads: int = ...,
    dab: bool = ...,
    pad: Optional[int] = ...,
) -> None: ...
def decode_file(
    src: _Path,
    dst: _Path,
    *,
    raw: bool = ...,
    half_rate: bool = ...,
    threads: int = ...,
    dab: bool = ...,
) -> None: ...

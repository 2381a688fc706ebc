"""Files as the programs read and write them: ostrel's WAVE header walk and its refusal of
inputs that are not PCM, palvo's WAVE header."""

import struct

from . import _ostrel
from ._errors import Error

SIZE_LIMIT = 0xFFFFFFFF
_FORMAT_PCM = 1
_FORMAT_EXTENSIBLE = 0xFFFE
_EXTENSIBLE_FMT_SIZE = 40
# KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, as stored.
_PCM_SUBFORMAT = bytes.fromhex("0100000000001000800000aa00389b71")


class ForwardReader:
    """A file read forward only, so that a pipe is walked as a file is: the bytes at an offset
    at or after the last one asked for."""

    def __init__(self, file):
        self._file = file
        self._base = 0  # file offset of _held[0]
        self._held = b""

    def at(self, offset, n):
        """The n bytes at `offset`, or None when the file ends before them."""
        held = self.upto(offset, n)
        return held if len(held) == n else None

    def upto(self, offset, n):
        """The n bytes at `offset`, fewer where the file ends."""
        end = self._base + len(self._held)
        if offset >= end:
            self._skip(offset - end)
            self._held = b""
        else:
            self._held = self._held[offset - self._base:]
        self._base = offset
        while len(self._held) < n:
            more = self._file.read(n - len(self._held))
            if not more:
                break
            self._held += more
        return self._held[:n]

    def _skip(self, n):
        if n > 0 and self._file.seekable():
            self._file.seek(n, 1)
            return
        while n > 0:
            dropped = len(self._file.read(min(n, 1 << 20)))
            if not dropped:
                return
            n -= dropped

    def read(self, n):
        """Up to n bytes from the last offset asked for on, fewer only at the end of the file."""
        held, self._held = self._held[:n], self._held[n:]
        self._base += len(held)
        rest = self._file.read(n - len(held)) if len(held) < n else b""
        self._base += len(rest)
        return held + rest


def _is_chunk_id(b):
    return all(0x20 <= c <= 0x7E for c in b)


def _next_chunk(reader, offset, size):
    """Where the chunk after the one at `offset` of `size` bytes begins: after an odd size, past
    the pad byte only when a chunk identifier stands there and none right after the chunk."""
    following = offset + 8 + size
    if size % 2 == 0:
        return following
    p = reader.at(following, 5)
    return following + 1 if p and not _is_chunk_id(p[:4]) and _is_chunk_id(p[1:5]) else following


def _read_format(reader, offset, size):
    """(channels, rate in Hz) of a usable "fmt " chunk, else None."""
    c = reader.at(offset, 24)
    if c is None:
        return None
    tag, channels, rate = struct.unpack_from("<HHI", c, 8)
    bits = struct.unpack_from("<H", c, 22)[0]
    if bits != 16 or channels not in (1, 2):
        return None
    if tag == _FORMAT_EXTENSIBLE and size >= _EXTENSIBLE_FMT_SIZE:
        c = reader.at(offset, 8 + _EXTENSIBLE_FMT_SIZE)
        return (channels, rate) if c and c[32:48] == _PCM_SUBFORMAT else None
    return (channels, rate) if tag == _FORMAT_PCM else None


_WAVE_MARKS = (b"RIFF", b"RF64", b"BW64")
_SIZE_IN_DS64 = 0xFFFFFFFF
_DS64_SIZES = 24  # after the chunk header: RIFF size, data size, sample count

# What else an input may be, by its first bytes: (offset, mark, only after "FORM", kind). Raw
# 16-bit PCM that begins with one of these is astronomically unlikely.
_SIGNATURES = (
    (0, b"ID3", False, "an ID3-tagged file"), (0, b"fLaC", False, "a FLAC file"),
    (0, b"OggS", False, "an Ogg file"), (8, b"AIFF", True, "an AIFF file"),
    (8, b"AIFC", True, "an AIFF file"), (0, b"caff", False, "a CAF file"),
    (4, b"ftyp", False, "an MP4 file"),
)


def is_wave(reader):
    """Whether the file begins as a WAVE file: RIFF, or its 64-bit forms RF64 and BW64."""
    return reader.upto(0, 4) in _WAVE_MARKS


def refuse_non_pcm(reader, name):
    """Raises Error when the start of a file that is not WAVE shows it is not raw PCM either."""
    start = reader.upto(0, _ostrel.PROBE_BYTES)
    for offset, mark, in_form, kind in _SIGNATURES:
        if (not in_form or start[:4] == b"FORM") and start[offset:offset + len(mark)] == mark:
            break
    else:
        if not start or not _ostrel.probe_frames(start, len(start) < _ostrel.PROBE_BYTES):
            return
        kind = "an MPEG audio stream"
    raise Error(f"'{name}' is not PCM audio (it looks like {kind})")


def read_wave_header(reader, name):
    """Walks the chunks of a file that begins as a WAVE file to "data" and leaves `reader` at
    its first byte; RF64 and BW64 sizes of 0xFFFFFFFF are those of their "ds64" chunk.

    Returns (channels, rate in Hz, number of 16-bit values). Raises Error when the file has no
    usable 16-bit PCM "fmt " chunk before its "data" chunk."""
    riff = reader.at(0, 12)
    unsupported = Error(f"'{name}' is not a 16-bit PCM WAVE file ostrel reads")
    if riff is None or riff[8:12] != b"WAVE":
        raise unsupported
    sizes_in_ds64 = riff[:4] != b"RIFF"
    riff_size = struct.unpack_from("<I", riff, 4)[0]
    end = riff_size + 4
    offset, found, ds64_data_size = 12, None, _SIZE_IN_DS64
    while offset < end:
        chunk = reader.at(offset, 8)
        if chunk is None:
            break
        size = struct.unpack_from("<I", chunk, 4)[0]
        if chunk[:4] == b"data":
            if found is None:
                break
            reader.at(offset + 8, 0)
            return found + ((ds64_data_size if size == _SIZE_IN_DS64 else size) // 2,)
        if chunk[:4] == b"fmt ":
            found = _read_format(reader, offset, size)
        if sizes_in_ds64 and chunk[:4] == b"ds64" and size >= _DS64_SIZES:
            sizes = reader.at(offset, 8 + _DS64_SIZES)
            if sizes:
                riff64, ds64_data_size = struct.unpack_from("<QQ", sizes, 8)
                if riff_size == _SIZE_IN_DS64:
                    end = riff64 + 4
        offset = _next_chunk(reader, offset, size)
    raise unsupported


def wave_header(channels, rate, divisor, data_bytes):
    """palvo's 44-byte header for samples of the first frame's channels and rate, decoded at
    1/divisor of it; sizes past 4 GiB are held at the largest value."""
    channels = 1 if channels == 1 else 2
    byte_rate = (rate * channels * 2 & SIZE_LIMIT) // divisor
    return struct.pack(
        "<4sI4s4sIHHIIHH4sI", b"RIFF", min(data_bytes + 36, SIZE_LIMIT), b"WAVE", b"fmt ", 16,
        _FORMAT_PCM, channels, rate // divisor, byte_rate, channels * 2, 16, b"data",
        min(data_bytes, SIZE_LIMIT))

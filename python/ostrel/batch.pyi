# Type hints of ostrel.batch; the docstrings are in the module.
import os
from typing import (Any, Iterable, Iterator, List, Literal, NamedTuple, Optional, Tuple, Union,
                    overload)

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Inputs = Union[_Path, Iterable[Union[_Path, Tuple[_Path, _Path]]]]

DONE: Literal["done"]
SKIPPED: Literal["skipped"]
FAILED: Literal["failed"]

class Result(NamedTuple):
    input: str
    output: str
    status: str
    bytes: int = ...
    sha256: Optional[str] = ...
    error: Optional[str] = ...

@overload
def encode_files(inputs: _Inputs, out_dir: Optional[_Path] = ..., *, client: Any = ...,
                 retries: int = ..., overwrite: bool = ..., workers: Optional[int] = ...,
                 progress: bool = ..., as_completed: Literal[False] = ...,
                 timeout: Optional[float] = ..., **settings: Any) -> List[Result]: ...
@overload
def encode_files(inputs: _Inputs, out_dir: Optional[_Path] = ..., *, client: Any = ...,
                 retries: int = ..., overwrite: bool = ..., workers: Optional[int] = ...,
                 progress: bool = ..., as_completed: Literal[True],
                 timeout: Optional[float] = ..., **settings: Any) -> Iterator[Result]: ...
# The same arguments; settings: those of ostrel.decode_file.
decode_files = encode_files

"""RIFF WAVE files as the programs read and write them: ostrel's header walk, palvo's header."""

import struct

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
                return None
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


def read_wave_header(reader, name):
    """Walks a RIFF WAVE file's chunks to "data" and leaves `reader` at its first byte.

    Returns (channels, rate in Hz, number of 16-bit values), or None when the file does not
    begin as a RIFF WAVE file. Raises Error when it does but has no usable 16-bit PCM "fmt "
    chunk before its "data" chunk."""
    riff = reader.at(0, 12)
    if riff is None or riff[:4] != b"RIFF" or riff[8:12] != b"WAVE":
        return None
    end = struct.unpack_from("<I", riff, 4)[0] + 4
    offset, found = 12, None
    while offset < end:
        chunk = reader.at(offset, 8)
        if chunk is None:
            break
        size = struct.unpack_from("<I", chunk, 4)[0]
        if chunk[:4] == b"data":
            if found is None:
                break
            reader.at(offset + 8, 0)
            return found + (size // 2,)
        if chunk[:4] == b"fmt ":
            found = _read_format(reader, offset, size)
        offset = _next_chunk(reader, offset, size)
    raise Error(f"'{name}' is not a 16-bit PCM WAVE file ostrel reads")


def wave_header(channels, rate, divisor, data_bytes):
    """palvo's 44-byte header for samples of the first frame's channels and rate, decoded at
    1/divisor of it; sizes past 4 GiB are held at the largest value."""
    channels = 1 if channels == 1 else 2
    byte_rate = (rate * channels * 2 & SIZE_LIMIT) // divisor
    return struct.pack(
        "<4sI4s4sIHHIIHH4sI", b"RIFF", min(data_bytes + 36, SIZE_LIMIT), b"WAVE", b"fmt ", 16,
        _FORMAT_PCM, channels, rate // divisor, byte_rate, channels * 2, 16, b"data",
        min(data_bytes, SIZE_LIMIT))

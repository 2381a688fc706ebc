"""Files as the programs read and write them, through the library's own WAVE code: ostrel's
WAVE header walk and its refusal of inputs that are not PCM, palvo's WAVE header."""

from . import _ostrel
from ._errors import Error

SIZE_LIMIT = 0xFFFFFFFF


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


def walk(reader):
    """The library's walk of the file's WAVE header: (status, format tag, channels, bits per
    sample, rate in Hz, data offset, data size); status WAVE_NOT_WAVE for a file that does not
    begin as WAVE, WAVE_PCM for one ostrel reads."""
    return _ostrel.read_wave(reader.upto)


def refuse_non_pcm(reader, name):
    """Raises Error when the start of a file that is not WAVE shows it is not raw PCM either."""
    start = reader.upto(0, _ostrel.PROBE_BYTES)
    kind = _ostrel.non_pcm_kind(start, len(start) < _ostrel.PROBE_BYTES)
    if kind is not None:
        raise Error(f"'{name}' is not PCM audio (it looks like {kind})")


def wave_samples(reader, found, name):
    """(channels, rate in Hz, number of 16-bit values) of a walked WAVE file, with `reader` left
    at its first sample byte. Raises Error when ostrel refuses the file."""
    status, _, channels, _, rate, data_offset, data_size = found
    if status != _ostrel.WAVE_PCM:
        raise Error(f"'{name}' is not a 16-bit PCM WAVE file ostrel reads: "
                    f"{_ostrel.wave_refusal(found)}")
    reader.at(data_offset, 0)
    return channels, rate, data_size // 2


def wave_header(channels, rate, divisor, data_bytes):
    """palvo's 44-byte header for samples of the first frame's channels and rate, decoded at
    1/divisor of it; sizes past 4 GiB are held at the largest value."""
    return _ostrel.wave_header(channels, rate // divisor, data_bytes)

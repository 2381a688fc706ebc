"""Decoding: MPEG audio Layer I/II streams to NumPy int16 (or float32) arrays."""

import operator

import numpy as np

from . import _ostrel
from ._encode import _integer
from ._errors import Error

Frame = _ostrel.Frame


def decoder_core(half_rate, threads, dab=False):
    return _ostrel.Decoder(bool(half_rate), _integer("threads", threads), bool(dab))


def no_frame_error(what):
    return Error(f"no Layer I or II frame found in {what}")


def _stat(name, doc):
    """A read-only property: one of the library's damage counts."""
    return property(lambda self: self._core.stats()[name], doc=doc)


class Decoder:
    """Decodes a stream given in pieces, frame by frame.

    ``half_rate`` decodes at half the stream's sampling rate; ``threads`` worker threads (1 to
    64, 0 for one per processor) decode runs of 3.3 s (at 44.1 kHz) at once, with the same
    frames, handed out once that many runs are under way or the stream is finished. Feed the stream's bytes with
    :meth:`feed` and iterate over the decoder for the frames those bytes complete; after the
    last piece call :meth:`finish` and iterate once more for the rest. Both return the decoder,
    so ``for frame in decoder.feed(piece):`` works. A frame is handed out once its own bytes are
    in (and, out of sync, the next frame's header after them) or at :meth:`finish`, so the
    frames are the same however the stream is cut, and equal what :func:`decode` gives.
    Each iteration is a fresh iterator over the frames ready; it stops when the decoder needs
    more input and then stays stopped: feed the decoder and iterate again.

    With ``dab`` the frames are DAB audio frames: each frame's scale factors are checked
    against the scale-factor CRC of the frame before and the groups that fail are muted, and
    the frames carry their PAD: see :class:`Frame` (scf_crc_checked, scf_crc_failed_groups,
    label_changed, label, xpad) and :attr:`scf_crc_errors`.
    """

    def __init__(self, half_rate=False, threads=1, dab=False):
        self._core = decoder_core(half_rate, threads, dab)

    @property
    def scf_crc_errors(self):
        """DAB: the frames so far in which a group failed the scale-factor CRC."""
        return self._core.scf_crc_errors

    @property
    def half_rate(self):
        """Whether the decoder decodes at half the stream's rate."""
        return self._core.half_rate

    @property
    def bytes_skipped(self):
        """Bytes of the stream so far that no frame covers: junk, damaged frames, frames without
        a confirming header after them. ID3 tags and the zero bytes that end a stream (the one
        ``ostrel`` writes) do not count; zero bytes wait for more input or :meth:`finish` to
        show whether they end it."""
        return self._core.bytes_skipped

    crc_failures = _stat(
        "crc_failures", """Frames returned so far (since a reset or seek) whose CRC failed: each
        gave one frame of silence.""")
    cut_short = _stat(
        "cut_short", """Frames returned that the end of the stream cut short (0 or 1: the
        last one, decoded with zeros for what it lacked).""")
    bytes_missing = _stat("bytes_missing", """The bytes those cut-short frames lacked.""")
    format_changes = _stat(
        "format_changes", """Frames returned whose sampling rate or channel count differs from
        the frame before (``rate_changes`` and ``channel_changes`` count each kind).""")
    rate_changes = _stat(
        "rate_changes", """Frames returned whose sampling rate differs from the frame before.""")
    channel_changes = _stat(
        "channel_changes",
        """Frames returned whose channel count differs from the frame before.""")

    def seek(self, sample):
        """Seeks to per-channel sample ``sample`` (at the decoder's output rate) and returns
        the byte offset of the stream to feed from next: the frames then handed out hold
        exactly the samples a decode from the start gives from ``sample`` on (the first one
        trimmed to begin there). Drops what the decoder holds, as :meth:`reset` does; the
        counts start again. A target within the frames already decoded costs a few frames; one
        beyond them is reached by decoding from the last place the decoder knows (0 for a new
        decoder)."""
        sample = operator.index(sample)
        if sample < 0:
            raise ValueError(f"sample must not be negative, not {sample}")
        return self._core.seek(sample)

    def feed(self, data):
        """Appends a bytes-like piece of the stream (copied). Raises :class:`Error` after
        :meth:`finish`. Returns the decoder."""
        self._core.feed(data)
        return self

    def finish(self):
        """Marks the end of the stream, so that the last frames can be decoded. Returns the
        decoder."""
        self._core.finish()
        return self

    def reset(self):
        """Drops everything the decoder holds (bytes not yet decoded, the synthesis history, the
        frame and skipped-byte counts, the end mark) and starts it again at the beginning of a
        stream, with the same settings: the bytes fed afterwards decode exactly as in a new
        decoder. For a seek or a flush. Returns the decoder."""
        self._core.reset()
        return self

    def __iter__(self):
        # A generator: once it has stopped it stays stopped, as the protocol asks, even when
        # more input arrives later.
        while (frame := self._core.next_frame()) is not None:
            yield frame


def _as_dtype(values, dtype):
    """The decoded int16 values as `dtype`: int16 as they are, float32 as int16 / 32768 (exact,
    in [-1, 1))."""
    wanted = np.dtype(dtype)
    if wanted == np.int16:
        return values
    if wanted == np.float32:
        return values.astype(np.float32) / np.float32(32768)
    raise ValueError(f"dtype must be int16 or float32, not {wanted}")


def decode(data, *, half_rate=False, threads=1, dtype="int16"):
    """Decodes a whole MPEG audio Layer I/II stream (a bytes-like object).

    Returns ``(samples, rate)``: an int16 array of shape (n, channels) and the sampling rate of
    the samples in Hz (half the stream's with ``half_rate``). The values are those ``palvo -R``
    writes (``palvo -R -H`` with half_rate), in order; channels and rate are the first frame's,
    as in the header of palvo's WAVE files. Bytes that are not frames are skipped, ID3 tags
    left out. ``threads`` as for :class:`Decoder`. ``dtype="float32"`` gives the same samples
    as float32, each int16 value divided by 32768 (exactly, so in [-1, 1)). Raises
    :class:`Error` when the data hold no Layer I or II frame.
    """
    wanted = np.dtype(dtype)
    if wanted not in (np.int16, np.float32):
        raise ValueError(f"dtype must be int16 or float32, not {wanted}")
    core = decoder_core(half_rate, threads)
    values = core.decode_all(data)
    if values.size == 0:
        raise no_frame_error("the data")
    channels, rate = core.first_format()
    return _as_dtype(values.reshape(-1, channels), wanted), rate // (2 if half_rate else 1)


class StreamInfo:
    """What :func:`info` found: the first confirmed frame's ``version`` (1: MPEG-1, 2: the
    low sampling rates), ``layer``, ``sample_rate`` (Hz), ``channels``, ``mode`` (0-3, as
    :data:`MODES` names them), ``bitrate_kbps``, ``frame_bytes`` (its length), the
    ``samples_per_frame`` per channel, ``first_frame_offset`` (bytes before it: ID3v2 tags,
    junk), and ``duration_estimate``, the whole stream's samples per channel, which is the
    decode's count when ``duration_exact`` (every frame follows the one before to the end)
    and otherwise estimated from the bytes left at the first frame's mean length."""

    __slots__ = ("version", "layer", "sample_rate", "channels", "mode", "bitrate_kbps",
                 "frame_bytes", "samples_per_frame", "first_frame_offset",
                 "duration_estimate", "duration_exact")

    def __init__(self, fields):
        for name in self.__slots__:
            setattr(self, name, fields[name])

    def __repr__(self):
        exact = "" if self.duration_exact else "about "
        return (f"<ostrel.StreamInfo layer {self.layer}, {self.sample_rate} Hz, "
                f"{self.channels} channels, {self.bitrate_kbps} kbit/s, "
                f"{exact}{self.duration_estimate} samples>")


def info(data):
    """The facts of a whole stream (a bytes-like object) from its first frame that the decoder
    would confirm, without decoding: a :class:`StreamInfo`. Raises :class:`Error` when the
    data hold no frame."""
    fields = _ostrel.probe_stream(data)
    if fields is None:
        raise no_frame_error("the data")
    return StreamInfo(fields)

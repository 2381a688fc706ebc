"""Decoding: MPEG audio Layer I/II streams to NumPy int16 arrays."""

from . import _ostrel
from ._encode import _library_int
from ._errors import Error

Frame = _ostrel.Frame


def decoder_core(half_rate, threads):
    return _ostrel.Decoder(bool(half_rate), _library_int("threads", threads))


def no_frame_error(what):
    return Error(f"no Layer I or II frame found in {what}")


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
    """

    def __init__(self, half_rate=False, threads=1):
        self._core = decoder_core(half_rate, threads)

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


def decode(data, *, half_rate=False, threads=1):
    """Decodes a whole MPEG audio Layer I/II stream (a bytes-like object).

    Returns ``(samples, rate)``: an int16 array of shape (n, channels) and the sampling rate of
    the samples in Hz (half the stream's with ``half_rate``). The values are those ``palvo -R``
    writes (``palvo -R -H`` with half_rate), in order; channels and rate are the first frame's,
    as in the header of palvo's WAVE files. Bytes that are not frames are skipped, ID3 tags
    left out. ``threads`` as for :class:`Decoder`. Raises :class:`Error` when the data hold no
    Layer I or II frame.
    """
    core = decoder_core(half_rate, threads)
    values = core.decode_all(data)
    if values.size == 0:
        raise no_frame_error("the data")
    channels, rate = core.first_format()
    return values.reshape(-1, channels), rate // (2 if half_rate else 1)

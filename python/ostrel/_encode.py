"""Encoding: NumPy int16 or float arrays to MPEG audio Layer I/II streams."""

import operator

import numpy as np

from . import _ostrel
from ._errors import SettingsError

MODES = ("stereo", "joint_stereo", "dual_channel", "mono")
# The package's names and the GStreamer element's (and the settings lines'), alike.
MODE_NUMBERS = {**{name: number for number, name in enumerate(MODES)},
                "joint-stereo": 1, "dual-channel": 2, "single-channel": 3}
CHARSETS = {"utf8": _ostrel.CHARSET_UTF8, "ebu_latin": _ostrel.CHARSET_EBU_LATIN}
XPAD_KINDS = {"short": 1, "variable": 2}
# The X-PAD reserved for labels when no pad is given: variable, short where frames are too short.
LABEL_PAD_BYTES = 16
SHORT_PAD_BYTES = 4
SAMPLES_PER_FRAME = 1152
EMPHASES = {"none": 0, "50/15": 1, "ccitt_j17": 3}

_INT_RANGE = range(-(2**31), 2**31)


def _integer(name, value):
    """An integer setting as given, of any size: the extension hands the library a value it
    refuses for one no C int holds, and names the value given in the message."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not a bool")
    return operator.index(value)


def _library_int(name, value):
    """An integer setting as the library's C int; values no C int holds become -1, which the
    library refuses for every setting with that setting's code."""
    value = _integer(name, value)
    return value if value in _INT_RANGE else -1


def _named(name, value, names):
    """A mode or emphasis given by name or by the header's number."""
    if isinstance(value, str):
        if value not in names:
            choices = ", ".join(repr(n) for n in names)
            raise SettingsError(
                f"{name} must be one of {choices}, not {value!r}", _ostrel.ERROR_INVALID_ARGUMENT
            )
        return names[value]
    return _integer(name, value)


def _from_float(a):
    """float32 or float64 samples in [-1, 1] as int16: scaled by 32768, rounded to the nearest
    integer with ties to even (NumPy's rint), clipped to [-32768, 32767], so 1.0 gives 32767,
    -1.0 gives -32768 and infinities the ends; NaN raises ValueError."""
    scaled = np.asarray(a, dtype=np.float64) * 32768.0  # exact: a power of two
    if np.isnan(scaled).any():
        where = np.argwhere(np.isnan(scaled))[0]
        raise ValueError(f"samples hold NaN (first at index {tuple(int(i) for i in where)}), "
                         "which has no 16-bit value")
    return np.clip(np.rint(scaled), -32768, 32767).astype(np.int16)


def _transpose_hint(shape, channels):
    """The advice for an array whose channels are its rows."""
    if len(shape) == 2 and shape[0] == channels and shape[1] != channels:
        return f"; for channels in rows, pass samples.T (of shape {shape[::-1]})"
    return ""


def _samples(samples, channels):
    """The samples as a C-ordered int16 array of `channels` columns: int16 as they are, float32
    and float64 converted (_from_float), other dtypes refused."""
    a = np.asarray(samples)
    if a.dtype.kind == "f" and a.dtype.itemsize in (4, 8):
        a = _from_float(a)
    elif a.dtype.kind != "i" or a.dtype.itemsize != 2:
        raise TypeError(
            f"samples must be int16, float32 or float64, not {a.dtype}; convert them first, "
            "e.g. x.astype(np.int16)"
        )
    if not (a.ndim == 2 and a.shape[1] == channels or a.ndim == 1 and channels == 1):
        raise ValueError(f"samples must have the shape (n, {channels}), not {a.shape}"
                         + _transpose_hint(a.shape, channels))
    return np.ascontiguousarray(a, dtype=np.int16)


def _channels_of(samples):
    shape = np.shape(samples)
    if len(shape) == 1:
        channels = 1
    elif len(shape) == 2:
        channels = shape[1]
    else:
        raise ValueError(f"samples must have the shape (n,) or (n, channels), not {shape}")
    if channels not in (1, 2) and len(shape) == 2 and shape[0] in (1, 2):
        raise SettingsError(
            f"samples of shape {shape} have {channels} channels; ostrel takes 1 or 2"
            + _transpose_hint(shape, shape[0]), _ostrel.ERROR_INVALID_ARGUMENT)
    if shape[0] == 0:
        raise ValueError("samples are empty: an empty array gives no frame, so encode refuses "
                         "it (an Encoder fed nothing still finishes a stream of no frames)")
    return channels


class Encoder:
    """Encodes PCM given in pieces into one stream.

    ``rate`` is the sampling rate in Hz, ``channels`` 1 or 2; the keyword settings are those
    of :func:`encode` but labels (with ``dab`` and no ``pad``, the X-PAD for labels is
    reserved: 16 bytes, 4 where the frames are too short; give labels with
    :meth:`set_label`). :meth:`encode` returns the bytes of the frames each piece completes,
    :meth:`finish` the rest of the stream; together they are exactly what one call of
    :func:`encode` gives for all the pieces, however they are cut. Raises
    :class:`SettingsError` for settings the library refuses.
    """

    def __init__(self, rate, channels, *, layer=2, bitrate=None, mode=None, psymodel=1,
                 crc=False, emphasis="none", copyright=False, original=False, threads=1,
                 dab=False, pad=None):
        self._channels = _integer("channels", channels)
        if mode is None:
            mode = "mono" if self._channels == 1 else "stereo"
        settings = dict(
            layer=_integer("layer", layer),
            mode=_named("mode", mode, MODE_NUMBERS),
            model=_integer("psymodel", psymodel),
            channels=self._channels,
            sample_rate=_integer("rate", rate),
            emphasis=_named("emphasis", emphasis, EMPHASES),
            copyright=bool(copyright),
            original=bool(original),
            crc=bool(crc),
            threads=_integer("threads", threads),
        )
        if bitrate is None:
            bitrate = _ostrel.default_bitrate(_library_int("layer", layer),
                                              _library_int("rate", rate))
        self._bitrate = _integer("bitrate", bitrate)
        self._dab = bool(dab)
        if self._dab and pad is None:
            self._core = self._label_core(settings)
        else:
            pad_bytes = 0 if pad is None else _library_int("pad", pad)
            self._core = _ostrel.Encoder(bitrate_kbps=self._bitrate, dab=self._dab,
                                         pad_bytes=pad_bytes, **settings)

    def _label_core(self, settings):
        """DAB with the default X-PAD for labels: variable where the frames have room for it."""
        try:
            return _ostrel.Encoder(bitrate_kbps=self._bitrate, dab=True,
                                   pad_bytes=LABEL_PAD_BYTES, **settings)
        except SettingsError as e:
            if e.code != _ostrel.ERROR_BITRATE:
                raise
        return _ostrel.Encoder(bitrate_kbps=self._bitrate, dab=True,
                               pad_bytes=SHORT_PAD_BYTES, **settings)

    @property
    def channels(self):
        """Channels of the samples the encoder takes: 1 or 2."""
        return self._channels

    @property
    def bitrate(self):
        """The stream's bitrate in kbit/s."""
        return self._bitrate

    @property
    def samples_per_frame(self):
        """Samples per channel in one frame: 384 (Layer I) or 1152 (Layer II)."""
        return self._core.samples_per_frame

    @property
    def frames(self):
        """Frames handed out so far (with DAB one fewer than coded until :meth:`finish`: each
        frame waits for the next one's scale factors)."""
        return self._core.frames

    def encode(self, samples):
        """Encodes int16 samples of shape (n, channels) (or (n,) for one channel) and returns
        the bytes of the frames they complete; samples that do not fill a frame wait for the
        next call. float32 and float64 samples are converted as :func:`encode` says. Raises
        :class:`Error` after :meth:`finish`."""
        return self._core.encode(_samples(samples, self._channels))

    def finish(self):
        """Ends the stream and returns its last bytes: the last frame, completed with silence,
        and the zero byte the stream ends with (with DAB the frame held back, and no zero
        byte). The encoder cannot be used afterwards."""
        return self._core.finish()

    def set_label(self, label, charset="utf8"):
        """DAB: the Dynamic Label sent from the next frame coded on, repeated while it is
        current. ``label`` is a str (sent as UTF-8) or bytes in ``charset`` ("utf8" or
        "ebu_latin"), 1 to 128 bytes; longer labels are refused, not cut. Raises
        :class:`SettingsError` for a label the encoder cannot send (also without DAB or
        X-PAD)."""
        if charset not in CHARSETS:
            raise SettingsError(f"charset must be 'utf8' or 'ebu_latin', not {charset!r}",
                                _ostrel.ERROR_INVALID_ARGUMENT)
        data = label.encode("utf-8") if isinstance(label, str) else bytes(label)
        self._core.set_label(data, CHARSETS[charset])

    def remove_label(self):
        """DAB: sends the command that removes the label, from the next frame on."""
        self._core.remove_label()

    def set_raw_xpad(self, data, kind="variable", ci=True):
        """DAB: the caller's own X-PAD bytes (logical order) for the next frame alone, with
        the F-PAD's X-PAD indicator ``kind`` ("short": 4 bytes; "variable": up to the pad
        size) and ``ci`` when they begin with contents indicators."""
        if kind not in XPAD_KINDS:
            raise SettingsError(f"kind must be 'short' or 'variable', not {kind!r}",
                                _ostrel.ERROR_INVALID_ARGUMENT)
        self._core.set_raw_xpad(bytes(data), XPAD_KINDS[kind], bool(ci))


def encode(samples, rate, **settings):
    """Encodes int16 samples into an MPEG audio Layer I or II stream and returns its bytes.

    samples
        int16, float32 or float64 array of shape (n,) (one channel) or (n, channels), channels
        1 or 2, C- or Fortran-ordered, n at least 1 (an empty array raises ValueError). Floats
        are samples in [-1, 1], converted to int16 by one rule: scaled by 32768, rounded to the
        nearest integer with ties to even, clipped to [-32768, 32767] (so 1.0 gives 32767 and
        -1.0 gives -32768); NaN raises ValueError. Other dtypes raise TypeError. An array of
        shape (channels, n) is refused with the advice to pass its transpose.
    rate
        sampling rate in Hz: 44100, 48000 or 32000, or the low sampling rates 22050, 24000 and
        16000 (each within 200 Hz), as ``ostrel -S``.

    The keyword settings, whose defaults are ``ostrel``'s:

    layer
        1 or 2.
    bitrate
        kbit/s; by default 192 where the layer's table at the rate has it, else the table's
        highest (Layer II at the low sampling rates: 160).
    mode
        "stereo", "joint_stereo", "dual_channel" or "mono", or as the GStreamer element names
        them "joint-stereo", "dual-channel" or "single-channel" (or the header's number 0-3); by
        default "mono" for one channel and "stereo" for two. "mono" needs one channel, the
        others two.
    psymodel
        psychoacoustic model 1 or 2.
    crc
        a CRC word in every frame.
    emphasis
        "none", "50/15" (microseconds) or "ccitt_j17" (or the header's number 0, 1, 3).
    copyright, original
        the header's bits.
    threads
        worker threads coding at once, 1 to 64, or 0 for one per processor: the same bytes,
        each thread coding chunks of 3.3 s (at 44.1 kHz), which the encoder holds until the
        threads after it have theirs.
    dab
        DAB audio frames, as ``ostrel --dab``: Layer II at 48000 or 24000 Hz, no emphasis,
        the CRC word forced, the scale-factor CRC and the F-PAD in every frame, and whole frames
        only (no closing zero byte).
    pad
        DAB: X-PAD bytes reserved in every frame, 0, 4 (short X-PAD) or 6 to 196 (variable);
        by default 0 without labels, and with labels 16 (4 where the frames are too short), as
        ``ostrel --dls`` without ``--pad``.
    labels
        DAB: Dynamic Labels (str, sent as UTF-8, 1 to 128 bytes each), one after another, each
        for ``label_time`` seconds (default 8), cycling: the bytes of ``ostrel --dls`` with a
        file of these lines and ``--dls-time``. :meth:`Encoder.set_label` changes the label at
        any frame.

    The bytes are those ``ostrel`` writes for the same samples and settings, including the
    zero byte it ends its streams with. Settings the library refuses raise
    :class:`SettingsError`.
    """
    labels = settings.pop("labels", None)
    label_time = settings.pop("label_time", 8.0)
    if settings.get("dab") and settings.get("pad") is None and not labels:
        settings["pad"] = 0  # as ostrel --dab without --dls
    encoder = Encoder(rate, _channels_of(samples), **settings)
    if not labels:
        return encoder.encode(samples) + encoder.finish()
    labels = [label.encode("utf-8") if isinstance(label, str) else bytes(label)
              for label in labels]
    stream_rate = _ostrel.stream_sample_rate(_library_int("rate", rate))
    frames = int(label_time * stream_rate / SAMPLES_PER_FRAME + 0.5)
    per_label = max(frames, 1) * SAMPLES_PER_FRAME
    pieces = []
    for turn, start in enumerate(range(0, max(len(samples), 1), per_label)):
        encoder.set_label(labels[turn % len(labels)])
        pieces.append(encoder.encode(samples[start:start + per_label]))
    pieces.append(encoder.finish())
    return b"".join(pieces)

"""Files to files, with the bytes the programs write."""

import os

import numpy as np

from . import _ostrel
from ._decode import decoder_core, no_frame_error
from ._encode import Encoder
from ._errors import Error
from ._wave import (SIZE_LIMIT, ForwardReader, refuse_non_pcm, walk, wave_header,
                    wave_samples)

# Bytes read from an input at a time: whole sample frames of either channel count.
BLOCK_SIZE = 64 * 1024


def _refuse_same_file(src, dst):
    if os.path.exists(dst) and os.path.samefile(src, dst):
        raise ValueError(f"the output '{os.fsdecode(dst)}' is the input")


def _pcm_blocks(reader, values, channels):
    """The input's samples as int16 arrays of whole sample frames, `values` 16-bit values at
    most (all when None); a last partial sample frame is completed with zeros."""
    pending = b""
    while values is None or values > 0:
        want = BLOCK_SIZE if values is None else min(BLOCK_SIZE, 2 * values)
        piece = reader.read(want)
        if not piece:
            break
        if values is not None:
            values -= len(piece) // 2
        pending += piece
        whole = len(pending) - len(pending) % (2 * channels)
        if whole:
            yield np.frombuffer(pending, "<i2", whole // 2).reshape(-1, channels)
            pending = pending[whole:]
        if len(piece) < want:
            break
    pending = pending[: len(pending) - len(pending) % 2]
    if pending:
        pending += bytes(2 * channels - len(pending))
        yield np.frombuffer(pending, "<i2").reshape(-1, channels)


def encode_file(src, dst, *, raw=False, rate=None, channels=None, **settings):
    """Encodes a 16-bit PCM WAVE file into an MPEG audio Layer I/II stream file.

    src is read as ``ostrel`` reads a WAVE file (RIFF, RF64 or BW64): channels and rate come
    from its header, the samples from its "data" chunk. A file that is not WAVE raises
    :class:`Error`, unless ``raw`` is set: then src is headerless 16-bit little-endian
    interleaved samples of ``rate`` Hz (default 44100) and ``channels`` channels (default 1 for
    mode "mono", else 2), read to its end. Either way a file whose start shows another format
    (MPEG audio, ID3, FLAC, Ogg, AIFF, CAF, MP4) raises :class:`Error`, as ``ostrel`` refuses
    it. The other keyword settings are those of :func:`encode`. dst, written only once the
    settings are accepted, then holds exactly what ``ostrel`` writes for the same input and
    settings. Settings the library refuses raise :class:`SettingsError`.
    """
    name = os.fsdecode(src)
    with open(src, "rb") as source:
        reader = ForwardReader(source)
        found = walk(reader)
        if found[0] != _ostrel.WAVE_NOT_WAVE:
            if raw:
                raise Error(f"'{name}' is a WAVE file; leave raw unset to read it as one")
            if rate is not None or channels is not None:
                raise ValueError("rate and channels come from the WAVE file; give them with raw")
            channels, rate, values = wave_samples(reader, found, name)
        else:
            refuse_non_pcm(reader, name)
            if not raw:
                raise Error(f"'{name}' is not a WAVE file; give raw=True to read it as headerless "
                            "samples")
            values = None
            rate = 44100 if rate is None else rate
            if channels is None:
                channels = 1 if settings.get("mode") in ("mono", 3) else 2
            reader.at(0, 0)
        if settings.get("dab") and settings.get("pad") is None:
            settings["pad"] = 0  # as ostrel --dab
        encoder = Encoder(rate, channels, **settings)
        _refuse_same_file(src, dst)
        with open(dst, "wb") as out:
            for block in _pcm_blocks(reader, values, encoder.channels):
                out.write(encoder.encode(block))
            out.write(encoder.finish())


def decode_file(src, dst, *, raw=False, half_rate=False, threads=1, dab=False):
    """Decodes an MPEG audio Layer I/II stream file into a 16-bit PCM WAVE file.

    dst holds exactly what ``palvo`` writes: a 44-byte WAVE header with the first frame's
    channels and rate (half of it with ``half_rate``) and the samples, or with ``raw`` the
    samples alone, 16-bit little-endian interleaved, as ``palvo -R``. Raises :class:`Error`,
    creating no file, when src holds no Layer I or II frame. ``threads`` and ``dab`` (as
    ``palvo --dab``: scale-factor CRC errors muted) as for :class:`Decoder`.
    """
    divisor = 2 if half_rate else 1
    core = decoder_core(half_rate, threads, dab)
    out = None
    written = 0
    try:
        with open(src, "rb") as source:
            while True:
                piece = source.read(BLOCK_SIZE)
                if piece:
                    core.feed(piece)
                else:
                    core.finish()
                values = core.drain()
                if values.size and out is None:
                    _refuse_same_file(src, dst)
                    out = open(dst, "wb")
                    if not raw:
                        out.write(wave_header(*core.first_format(), divisor, SIZE_LIMIT))
                if out is not None and values.size:
                    out.write(values.astype("<i2", copy=False))
                    written += 2 * values.size
                if not piece:
                    break
        if out is None:
            raise no_frame_error(f"'{os.fsdecode(src)}'")
        if not raw and out.seekable():
            out.seek(0)
            out.write(wave_header(*core.first_format(), divisor, written))
    finally:
        if out is not None:
            out.close()

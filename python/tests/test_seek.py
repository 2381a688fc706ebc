"""ostrel.info, Decoder.seek and the Decoder's damage counts."""

import numpy as np
import pytest

import ostrel


def tone(n, channels=2, rate=48000):
    t = np.arange(n) / rate
    wave = (np.sin(2 * np.pi * 440 * t) * 12000).astype(np.int16)
    return np.stack([wave] * channels, axis=1)


def decode_from(decoder, data, offset):
    for piece in range(offset, len(data), 700):
        decoder.feed(data[piece:piece + 700])
        yield from decoder
    decoder.finish()
    yield from decoder


def test_info_tells_the_streams_facts():
    data = ostrel.encode(tone(1152 * 20), 48000, bitrate=192)
    info = ostrel.info(b"junk" * 10 + data)
    assert (info.version, info.layer, info.sample_rate, info.channels) == (1, 2, 48000, 2)
    assert (info.bitrate_kbps, info.frame_bytes, info.first_frame_offset) == (192, 576, 40)
    assert info.mode == 0 and info.samples_per_frame == 1152
    assert (info.duration_estimate, info.duration_exact) == (20 * 1152, True)
    with pytest.raises(ostrel.Error):
        ostrel.info(b"no frame here" * 100)


@pytest.mark.parametrize("threads", [1, 3])
def test_seek_gives_the_samples_from_the_target(threads):
    data = ostrel.encode(tone(1152 * 40, rate=44100), 44100, bitrate=128)
    whole, _ = ostrel.decode(data)
    decoder = ostrel.Decoder(threads=threads)
    for _ in decode_from(decoder, data, 0):
        pass
    for target in [0, 500, 1152 * 20, 1152 * 35 + 7, len(whole) - 1, len(whole) + 10]:
        offset = decoder.seek(target)
        got = [f.samples for f in decode_from(decoder, data, offset)]
        got = np.concatenate(got) if got else np.zeros((0, 2), np.int16)
        assert np.array_equal(got, whole[target:]), target
    with pytest.raises(ValueError):
        decoder.seek(-1)


def test_damage_counts():
    data = bytearray(ostrel.encode(tone(1152 * 6), 48000, bitrate=192, crc=True))
    data[576 * 2 + 4] ^= 0xFF
    decoder = ostrel.Decoder()
    frames = list(decoder.feed(bytes(data[:-100])).finish())
    assert (decoder.crc_failures, decoder.cut_short, decoder.bytes_missing) == (1, 1, 99)
    assert frames[-1].bytes_missing == 99
    assert decoder.format_changes == decoder.rate_changes == decoder.channel_changes == 0

"""DAB through the package: encode() with labels, the Encoder's label calls, the Decoder's
frame fields; the same bytes with threads and through encode_file and ostrel.batch."""

import numpy as np
import pytest

import ostrel
import ostrel.batch


def tone(rate, channels, frames):
    t = np.arange(frames * 1152) / rate
    one = (8000 * np.sin(2 * np.pi * 697 * t)).astype(np.int16)
    return one if channels == 1 else np.stack([one, one // 2], axis=1)


CASES = [  # rate, channels, mode, bitrate, pad
    (48000, 2, "stereo", 128, 4),
    (48000, 2, "joint_stereo", 192, None),
    (48000, 1, "mono", 64, 16),
    (48000, 1, "mono", 32, 6),
    (24000, 1, "mono", 64, 24),
    (24000, 2, "stereo", 112, 196),
]
LABELS = ["A", "Sixteen bytes \u00e9", "Seventeen bytes!!", "x" * 126 + "\u00e9"]


def decoded(stream, threads=1):
    decoder = ostrel.Decoder(dab=True, threads=threads)
    frames = list(decoder.feed(stream).finish())
    return frames, decoder.scf_crc_errors


@pytest.mark.parametrize("rate,channels,mode,bitrate,pad", CASES)
def test_labels_round_trip(rate, channels, mode, bitrate, pad):
    samples = tone(rate, channels, 300)
    settings = dict(mode=mode, bitrate=bitrate, dab=True, pad=pad, labels=LABELS, label_time=1.5)
    stream = ostrel.encode(samples, rate, **settings)
    assert len(stream) == 300 * 144 * bitrate * 1000 // rate  # whole frames, nothing after
    assert ostrel.encode(samples, rate, threads=4, **settings) == stream
    frames, errors = decoded(stream)
    assert errors == 0
    assert all(f.scf_crc_checked and f.scf_crc_failed_groups == 0 for f in frames[1:])
    shown = [f.label for f in frames if f.label_changed]
    assert shown[:4] == LABELS
    assert frames[-1].label == shown[-1]
    four, _ = decoded(stream, threads=4)
    assert [f.label for f in four if f.label_changed] == shown
    assert np.array_equal(np.concatenate([f.samples for f in four]),
                          np.concatenate([f.samples for f in frames]))


def test_encoder_label_calls():
    samples = tone(48000, 2, 120)
    encoder = ostrel.Encoder(48000, 2, bitrate=128, dab=True)
    encoder.set_label(b"Caf\x82", charset="ebu_latin")
    out = encoder.encode(samples[:40 * 1152])
    assert encoder.frames == 39  # the last frame coded waits for the next one
    encoder.remove_label()
    out += encoder.encode(samples[40 * 1152:80 * 1152])
    encoder.set_raw_xpad(bytes([0x0C, 0x00, 1, 2, 3, 4]), kind="variable")
    out += encoder.encode(samples[80 * 1152:])
    out += encoder.finish()
    frames, _ = decoded(out)
    changes = [(f.frame_number, f.label_bytes, f.label_charset) for f in frames if f.label_changed]
    assert changes[0][1:] == (b"Caf\x82", "ebu_latin")
    assert frames[changes[0][0]].label == "Caf\ufffd"
    assert changes[1][0] >= 40 and changes[1][1] == b""
    assert frames[80].xpad == bytes([0x0C, 0x00, 1, 2, 3, 4])
    with pytest.raises(ostrel.SettingsError):
        ostrel.Encoder(48000, 2, dab=True).set_label("x" * 129)
    with pytest.raises(ostrel.SettingsError):
        ostrel.Encoder(48000, 2).set_label("not DAB")


def test_damaged_scf_crc_is_reported():
    stream = bytearray(ostrel.encode(tone(48000, 2, 50), 48000, bitrate=128, dab=True))
    stream[20 * 384 - 3] ^= 0x20  # the byte of group 0 that covers frame 20
    frames, errors = decoded(bytes(stream))
    assert errors == 1 and frames[20].scf_crc_failed_groups == 1
    assert decoded(bytes(stream), threads=4)[1] == 1


@pytest.mark.parametrize("settings,code", [
    (dict(rate=44100), ostrel.ERROR_SAMPLE_RATE),
    (dict(rate=48000, emphasis="50/15"), ostrel.ERROR_INVALID_ARGUMENT),
    (dict(rate=48000, pad=5), ostrel.ERROR_INVALID_ARGUMENT),
])
def test_refusals_say_dab(settings, code):
    rate = settings.pop("rate")
    with pytest.raises(ostrel.SettingsError, match="DAB") as refused:
        ostrel.encode(tone(rate, 2, 1), rate, dab=True, **settings)
    assert refused.value.code == code


def test_files_and_batch_pass_dab(tmp_path):
    samples = tone(48000, 2, 20)
    src = tmp_path / "in.raw"
    src.write_bytes(samples.tobytes())
    ostrel.encode_file(src, tmp_path / "out.mp2", raw=True, rate=48000, bitrate=128, dab=True)
    assert (tmp_path / "out.mp2").read_bytes() == ostrel.encode(samples, 48000, bitrate=128,
                                                                 dab=True)
    ostrel.batch.encode_files([(src, "batch.mp2")], tmp_path, raw=True, rate=48000,
                              bitrate=128, dab=True, workers=1)
    assert (tmp_path / "batch.mp2").read_bytes() == (tmp_path / "out.mp2").read_bytes()
    ostrel.decode_file(tmp_path / "out.mp2", tmp_path / "out.wav", dab=True)
    assert (tmp_path / "out.wav").stat().st_size == 44 + samples.nbytes

"""ostrel.encode and ostrel.Encoder: ostrel's bytes, pieces of any size, refusals."""

import numpy as np
import pytest

import ostrel
from conftest import raw_file, run, signal

# (settings, ostrel's options, channels, rate)
CASES = [
    ({}, [], 2, 44100),
    ({"mode": "joint_stereo", "bitrate": 128}, ["-Mj", "-B128"], 2, 44100),
    ({"mode": "dual_channel", "bitrate": 256, "crc": True}, ["-Md", "-B256", "-E"], 2, 48000),
    ({"bitrate": 64}, ["-Mm", "-B64"], 1, 44100),
    ({"psymodel": 2, "bitrate": 96, "original": True}, ["-Mm", "-B96", "-Pa", "-O"], 1, 32000),
    ({"layer": 1, "bitrate": 384}, ["-l1", "-B384"], 2, 44100),
    ({"layer": 1, "mode": "joint_stereo", "psymodel": 2, "emphasis": "50/15"},
     ["-l1", "-Mj", "-Pa", "-D5"], 2, 48000),
    ({"layer": 1, "bitrate": 128, "copyright": True, "crc": True, "emphasis": "ccitt_j17"},
     ["-l1", "-Mm", "-B128", "-C", "-E", "-Dc"], 1, 32000),
    # The low sampling rates, their default bitrates included.
    ({}, [], 2, 24000),
    ({"mode": "joint_stereo", "psymodel": 2, "crc": True}, ["-Mj", "-Pa", "-E"], 2, 22050),
    ({"bitrate": 8}, ["-Mm", "-B8"], 1, 16000),
    ({"layer": 1, "mode": "dual_channel"}, ["-l1", "-Md"], 2, 22050),
]


@pytest.mark.parametrize("settings, options, channels, rate", CASES)
def test_bytes_equal_the_programs(tmp_path, settings, options, channels, rate):
    samples = signal(3 * 1152 + 100, channels, rate)
    run("ostrel", raw_file(tmp_path / "in.raw", samples), tmp_path / "out.mp2", f"-S{rate}",
        *options)
    assert ostrel.encode(samples, rate, **settings) == (tmp_path / "out.mp2").read_bytes()


@pytest.mark.parametrize("frames", [1, 383, 384, 385, 1151, 1152, 1153])
@pytest.mark.parametrize("layer", [1, 2])
def test_lengths_around_a_frame_equal_the_programs(tmp_path, frames, layer):
    samples = signal(frames)
    run("ostrel", raw_file(tmp_path / "in.raw", samples), tmp_path / "out.mp2", f"-l{layer}")
    assert ostrel.encode(samples, 44100, layer=layer) == (tmp_path / "out.mp2").read_bytes()


def test_an_empty_array_is_refused_but_an_encoder_fed_nothing_ends_as_the_program(tmp_path):
    for empty in (np.zeros((0, 2), np.int16), np.zeros(0, np.float32)):
        with pytest.raises(ValueError, match="empty"):
            ostrel.encode(empty, 44100)
    run("ostrel", raw_file(tmp_path / "in.raw", signal(0)), tmp_path / "out.mp2")
    encoder = ostrel.Encoder(44100, 2)
    assert encoder.encode(np.zeros((0, 2), np.int16)) + encoder.finish() == (
        tmp_path / "out.mp2").read_bytes()


def test_one_channel_may_be_one_dimensional():
    samples = signal(5000, channels=1)
    assert ostrel.encode(samples[:, 0], 44100) == ostrel.encode(samples, 44100)


def test_memory_order_and_byte_order_do_not_matter():
    samples = signal(5000)
    expected = ostrel.encode(samples, 44100)
    assert ostrel.encode(np.asfortranarray(samples), 44100) == expected
    assert ostrel.encode(samples.astype(">i2"), 44100) == expected
    assert ostrel.encode(np.repeat(samples, 2, axis=0)[::2], 44100) == expected


def test_pieces_of_any_size_give_one_call_s_bytes():
    samples = signal(20000)
    encoder = ostrel.Encoder(44100, 2, layer=1, mode="joint_stereo")
    cuts = [0, 1, 2, 385, 385, 3000, 3001, 9999, 20000]
    stream = b"".join(encoder.encode(samples[a:b]) for a, b in zip(cuts, cuts[1:]))
    stream += encoder.finish()
    assert stream == ostrel.encode(samples, 44100, layer=1, mode="joint_stereo")
    assert encoder.frames == -(-20000 // 384)
    assert encoder.samples_per_frame == 384


def test_defaults_are_ostrels():
    encoder = ostrel.Encoder(48000, 1)
    assert (encoder.bitrate, encoder.samples_per_frame) == (192, 1152)
    frame = next(iter(ostrel.Decoder().feed(encoder.encode(signal(1152, 1, 48000))).finish()))
    assert (frame.layer, frame.mode, frame.bitrate_kbps, frame.sample_rate, frame.channels) == (
        2, ostrel.MODES.index("mono"), 192, 48000, 1)
    assert not (frame.crc_protected or frame.copyright or frame.original or frame.emphasis)


def test_layer_ii_at_a_low_rate_defaults_to_its_highest_bitrate():
    assert ostrel.Encoder(24000, 2).bitrate == 160
    assert ostrel.Encoder(16000, 1, layer=1).bitrate == 192


@pytest.mark.parametrize("rate, channels, settings, code", [
    (44100, 2, {"bitrate": 80}, ostrel.ERROR_BITRATE),
    (44100, 2, {"layer": 1, "bitrate": 96}, ostrel.ERROR_BITRATE),
    (44100, 1, {"bitrate": 384}, ostrel.ERROR_BITRATE),
    (24000, 2, {"bitrate": 192}, ostrel.ERROR_BITRATE),
    (44100, 2, {"bitrate": 2**70}, ostrel.ERROR_BITRATE),
    (11025, 2, {}, ostrel.ERROR_SAMPLE_RATE),
    (8000, 1, {"layer": 1}, ostrel.ERROR_SAMPLE_RATE),
    (44400, 2, {}, ostrel.ERROR_SAMPLE_RATE),
    (44100, 2, {"layer": 3}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 2, {"mode": "mono"}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 1, {"mode": "joint_stereo"}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 3, {}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 2, {"psymodel": 3}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 2, {"emphasis": 2}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 2, {"emphasis": "50/16"}, ostrel.ERROR_INVALID_ARGUMENT),
    (44100, 2, {"mode": "joint"}, ostrel.ERROR_INVALID_ARGUMENT),
])
def test_refused_settings_raise_settings_errors(rate, channels, settings, code):
    with pytest.raises(ostrel.SettingsError) as refused:
        ostrel.Encoder(rate, channels, **settings)
    assert refused.value.code == code
    assert isinstance(refused.value, ValueError) and isinstance(refused.value, ostrel.Error)


def test_settings_of_the_wrong_type_raise_type_errors():
    for settings in ({"bitrate": 128.0}, {"layer": "2"}, {"psymodel": True}, {"colour": 1}):
        with pytest.raises(TypeError):
            ostrel.Encoder(44100, 2, **settings)


@pytest.mark.parametrize("dtype", [np.float16, np.int32, np.int64, np.uint16, np.int8, np.bool_])
def test_other_dtypes_are_refused_with_the_conversion(dtype):
    with pytest.raises(TypeError, match=r"astype\(np\.int16\)"):
        ostrel.encode(np.zeros((1152, 2), dtype), 44100)


def test_shapes_that_are_not_samples_are_refused():
    encoder = ostrel.Encoder(44100, 2)
    for samples in (np.zeros(1152, np.int16), np.zeros((1152, 1), np.int16),
                    np.zeros((2, 1152, 2), np.int16), np.int16(3)):
        with pytest.raises(ValueError):
            encoder.encode(samples)
    with pytest.raises(ValueError):
        ostrel.encode(np.zeros((2, 2, 2), np.int16), 44100)


def test_a_finished_encoder_refuses_more():
    encoder = ostrel.Encoder(44100, 2)
    assert encoder.finish() == b"\0"
    for call in (lambda: encoder.encode(signal(10)), encoder.finish):
        with pytest.raises(ostrel.Error) as finished:
            call()
        assert finished.value.code == ostrel.ERROR_FINISHED
        assert not isinstance(finished.value, ValueError)


def test_messages_name_the_values_given_and_what_is_allowed():
    cases = [
        (dict(rate=10**12), ostrel.ERROR_SAMPLE_RATE,
         "(1000000000000 Hz; ostrel encodes 16000, 22050, 24000, 32000, 44100 or 48000 Hz"),
        (dict(rate=44100, bitrate=10**12), ostrel.ERROR_BITRATE,
         "(1000000000000 kbit/s at 44100 Hz, layer 2, mode stereo; allowed there: 64, 96, 112, "
         "128, 160, 192, 224, 256, 320 or 384 kbit/s)"),
        (dict(rate=24000, bitrate=4), ostrel.ERROR_BITRATE,
         "allowed there: 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144 or 160 kbit/s"),
        (dict(rate=44100, layer=-(2**40)), ostrel.ERROR_INVALID_ARGUMENT,
         "(layer -1099511627776, mode stereo, 2 channels"),
        (dict(rate=44100, threads=2**70), ostrel.ERROR_INVALID_ARGUMENT,
         "threads 1180591620717411303424)"),
    ]
    for settings, code, text in cases:
        with pytest.raises(ostrel.SettingsError) as refused:
            ostrel.Encoder(channels=2, **settings)
        assert refused.value.code == code
        assert text in str(refused.value)


def test_channels_in_rows_are_refused_with_the_transpose():
    with pytest.raises(ostrel.SettingsError, match=r"88200 channels.*samples\.T \(of shape "
                                                   r"\(88200, 2\)\)"):
        ostrel.encode(np.zeros((2, 88200), np.int16), 44100)
    with pytest.raises(ValueError, match=r"samples\.T"):
        ostrel.Encoder(44100, 2).encode(np.zeros((2, 1152), np.int16))


def test_floats_convert_by_the_documented_rule():
    tie = 0.5 / 32768
    # -1, 1, ties (to even), beyond the ends, infinities.
    given = [-1.0, 1.0, tie, -tie, 3 * tie, -3 * tie, 1 / 32768, 2.0, -2.0, np.inf, -np.inf, 0.0,
             32767 / 32768, -32767.5 / 32768]
    expected = np.array([-32768, 32767, 0, 0, 2, -2, 1, 32767, -32768, 32767, -32768, 0, 32767,
                         -32768], np.int16)
    for dtype in (np.float32, np.float64):
        values = np.array(given, dtype)
        np.testing.assert_array_equal(ostrel._encode._from_float(values), expected)
        samples = np.tile(values, 400)[:, None] * np.ones(2, dtype)
        ints = np.tile(expected, 400)[:, None] * np.ones(2, np.int16)
        assert ostrel.encode(samples, 44100) == ostrel.encode(ints, 44100)
    with pytest.raises(ValueError, match="NaN"):
        ostrel.encode(np.array([[0.0, 0.5], [np.nan, 0.0]]), 44100)


def test_mode_names_of_every_face_are_taken():
    samples = signal(3000)
    for ours, gstreamer in (("joint_stereo", "joint-stereo"), ("dual_channel", "dual-channel")):
        assert ostrel.encode(samples, 44100, mode=gstreamer) == ostrel.encode(samples, 44100,
                                                                              mode=ours)
    mono = signal(3000, channels=1)
    assert ostrel.encode(mono, 44100, mode="single-channel") == ostrel.encode(mono, 44100,
                                                                              mode="mono")

"""ostrel.decode and ostrel.Decoder: palvo's samples, pieces of any size, untrusted input."""

import os
import subprocess
import sys

import numpy as np
import pytest

import ostrel
from ostrel import _ostrel
from conftest import SHARED, pcm_of, require, run, shared_files, signal

STREAMS = shared_files("compliance/streams/*.mp[12]", "vectors/enc_*.mp[a2]",
                       "vectors/lsf/*.mp2")


def stream_id(path):
    return path.relative_to(SHARED).as_posix()


@pytest.fixture(params=STREAMS or [None], ids=stream_id if STREAMS else None)
def stream(request):
    require(request.param is not None, f"streams below {SHARED}")
    return request.param


@pytest.mark.parametrize("half_rate", [False, True])
def test_samples_equal_palvo_raw(tmp_path, stream, half_rate):
    run("palvo", stream, tmp_path / "out.raw", "-R", *(["-H"] if half_rate else []))
    samples, rate = ostrel.decode(stream.read_bytes(), half_rate=half_rate)
    assert np.array_equal(samples.ravel(), pcm_of(tmp_path / "out.raw"))
    # Channels and rate as palvo's WAVE header has them.
    run("palvo", stream, tmp_path / "out.wav", *(["-H"] if half_rate else []))
    header = np.frombuffer((tmp_path / "out.wav").read_bytes()[:44], "<u2")
    assert (samples.shape[1], rate) == (header[11], header[12] | header[13] << 16)


def test_pieces_of_any_size_give_the_same_frames(stream):
    data = stream.read_bytes()
    expected, _ = ostrel.decode(data)
    decoder = ostrel.Decoder()
    frames = []
    rng = np.random.default_rng(7)
    at = 0
    while at < len(data):
        size = int(rng.choice([1, 3, 417, 4096]))
        frames += decoder.feed(data[at:at + size])
        at += size
    frames += decoder.finish()
    assert [f.frame_number for f in frames] == list(range(len(frames)))
    assert np.array_equal(np.concatenate([f.samples.ravel() for f in frames]), expected.ravel())


def test_junk_around_frames_is_skipped_and_counted():
    stream = ostrel.encode(signal(5 * 1152), 44100)
    expected, _ = ostrel.decode(stream)
    junk = np.random.default_rng(11).integers(0, 256, 3000, np.uint8).tobytes()
    decoder = ostrel.Decoder().feed(stream)
    assert len(list(decoder)) == 5 and decoder.bytes_skipped == 0
    assert list(decoder.finish()) == [] and decoder.bytes_skipped == 0
    decoder = ostrel.Decoder().feed(junk + stream[:-1] + junk).finish()
    samples = np.concatenate([f.samples for f in decoder])
    assert np.array_equal(samples, expected) and decoder.bytes_skipped == 2 * len(junk)


def test_each_iteration_is_a_fresh_iterator_that_stays_exhausted():
    stream = ostrel.encode(signal(6 * 1152), 44100)
    decoder = ostrel.Decoder()
    it = iter(decoder.feed(stream[:len(stream) // 2]))
    first = list(it)
    assert first and iter(it) is it and iter(decoder) is not it
    decoder.feed(stream[len(stream) // 2:]).finish()
    assert next(it, None) is None  # stopped before the rest was fed: stays stopped
    rest = list(decoder)
    assert [f.frame_number for f in first + rest] == list(range(6))
    assert list(decoder) == []


def test_frames_carry_their_header_fields():
    samples = signal(3 * 1152, 2, 48000)
    stream = ostrel.encode(samples, 48000, mode="joint_stereo", bitrate=256, crc=True,
                           copyright=True, emphasis="50/15")
    frames = list(ostrel.Decoder(half_rate=True).feed(stream).finish())
    assert len(frames) == 3
    for f in frames:
        assert (f.layer, f.bitrate_kbps, f.sample_rate, f.channels) == (2, 256, 48000, 2)
        assert ostrel.MODES[f.mode] in ("stereo", "joint_stereo")
        assert f.crc_protected and not f.crc_failed and f.copyright and not f.original
        assert (f.emphasis, f.samples_per_channel, f.samples.shape) == (1, 576, (576, 2))
        assert f.samples.dtype == np.int16 and f.clipped >= 0


def test_a_round_trip_keeps_the_signal():
    samples = signal(10 * 1152, 2)
    decoded, rate = ostrel.decode(ostrel.encode(samples, 44100))
    assert (decoded.shape, rate) == ((10 * 1152, 2), 44100)
    # Layer II delays by 481 samples.
    original, back = samples[:-481].astype(float), decoded[481:].astype(float)
    snr = 10 * np.log10(np.sum(original**2) / np.sum((original - back) ** 2))
    assert snr > 15


GARBAGE = {
    "empty": b"",
    "text": b"not an MPEG audio stream\n" * 200,
    "zeros": bytes(10000),
    "ones": b"\xff" * 10000,
    "sync runs": b"\xff\xfd\x00\x00" * 3000,
    "random": np.random.default_rng(3).integers(0, 256, 200000, np.uint8).tobytes(),
    "id3 only": b"ID3\x04\x00\x00\x00\x00\x10\x00" + bytes(100),
}


@pytest.mark.parametrize("data", GARBAGE.values(), ids=GARBAGE.keys())
def test_garbage_raises_or_gives_samples(data):
    try:
        samples, rate = ostrel.decode(data)
    except ostrel.Error as error:
        assert "no Layer I or II frame" in str(error)
    else:
        assert samples.dtype == np.int16 and samples.ndim == 2 and rate >= 0
    frames = list(ostrel.Decoder().feed(data).finish())
    assert all(f.samples.shape == (f.samples_per_channel, f.channels) for f in frames)


def test_damaged_and_cut_streams_decode():
    stream = bytearray(ostrel.encode(signal(20 * 1152), 44100, crc=True))
    rng = np.random.default_rng(5)
    for at in rng.integers(0, len(stream), 200):
        stream[at] ^= 1 << int(rng.integers(0, 8))
    samples, _ = ostrel.decode(bytes(stream[: len(stream) // 2 + 7]))
    assert samples.shape[1] == 2


def test_a_reset_decoder_decodes_as_a_new_one():
    stream = ostrel.encode(signal(6 * 1152), 44100, layer=1)
    expected = list(ostrel.Decoder().feed(stream).finish())
    decoder = ostrel.Decoder().feed(b"junk" + stream[: len(stream) // 2])
    assert list(decoder) and decoder.bytes_skipped == 4
    frames = list(decoder.finish().reset().feed(stream).finish())
    assert [f.frame_number for f in frames] == [f.frame_number for f in expected]
    assert all(np.array_equal(a.samples, b.samples) for a, b in zip(frames, expected))
    assert decoder.bytes_skipped == 0


def test_a_finished_decoder_refuses_more_and_ends():
    decoder = ostrel.Decoder().feed(ostrel.encode(signal(1152), 44100)).finish()
    assert len(list(decoder)) == 1 and list(decoder) == []
    with pytest.raises(ostrel.Error) as finished:
        decoder.feed(b"\xff")
    assert finished.value.code == ostrel.ERROR_FINISHED
    with pytest.raises(ostrel.Error):
        decoder.finish()


def test_bytes_like_input_only():
    decoder = ostrel.Decoder()
    stream = ostrel.encode(signal(2304), 44100)
    decoder.feed(bytearray(stream[:700])).feed(memoryview(stream)[700:1500])
    decoder.feed(np.frombuffer(stream[1500:], np.uint8))
    assert len(list(decoder.finish())) == 2
    for wrong in ("text", 3, None, np.zeros((4, 4), np.uint8)[:, 1]):
        with pytest.raises((TypeError, BufferError, ValueError)):
            ostrel.Decoder().feed(wrong)
    with pytest.raises((TypeError, BufferError, ValueError)):
        ostrel.decode("text")


def test_float32_samples_are_the_int16_ones_over_32768():
    data = ostrel.encode(signal(5000), 44100)
    ints, rate = ostrel.decode(data)
    floats, float_rate = ostrel.decode(data, dtype="float32")
    assert floats.dtype == np.float32 and float_rate == rate
    np.testing.assert_array_equal(floats * 32768, ints)
    with pytest.raises(ValueError, match="int16 or float32"):
        ostrel.decode(data, dtype="float64")


def test_a_thread_count_beyond_c_int_is_named_as_given():
    with pytest.raises(ostrel.SettingsError, match=r"threads 1000000000000\)"):
        ostrel.Decoder(threads=10**12)


def part(seconds, rate=44100, channels=2, **settings):
    return ostrel.encode(signal(int(seconds * rate), channels, rate), rate, **settings)


def junk(n, seed):
    return np.random.default_rng(seed).integers(0, 256, n, np.uint8).tobytes()


# decode() sizes its result from the length the stream's first frame suggests; streams whose
# length that misjudges, each with how it errs: the estimate's values against the decode's.
MISJUDGED = {
    "exact": (lambda: part(15), lambda estimate, count: estimate == count),
    "too short": (lambda: part(0.25, 48000, bitrate=384) + part(100, 48000, bitrate=64),
                  lambda estimate, count: estimate < count / 4),
    "too long": (lambda: part(0.25, channels=1, bitrate=32) + part(60, bitrate=384),
                 lambda estimate, count: estimate > count * 4),
    "junk": (lambda: part(10) + junk(2 << 20, 1) + part(10) + junk(1 << 20, 2),
             lambda estimate, count: estimate > count * 4),
    "rates and channels": (lambda: part(2, 16000, 1, bitrate=160) + part(10, 48000)
                           + part(5, 32000, 1, layer=1) + part(5, 22050),
                           lambda estimate, count: estimate < count / 2),
    # Not every frame whole: estimated from the bytes, within a frame.
    "cut": (lambda: (whole := part(20))[: len(whole) // 2 + 7],
            lambda estimate, count: abs(count - estimate) <= 2 * 1152),
}


@pytest.fixture(scope="module", params=MISJUDGED.keys())
def misjudged(request, tmp_path_factory):
    make, errs = MISJUDGED[request.param]
    path = tmp_path_factory.mktemp("misjudged") / "stream.mp2"
    path.write_bytes(make())
    return path, errs


@pytest.fixture
def slow_huge_pages():
    """Every huge page counts as slow: each large block then switches to small pages after its
    first one, and grows as two mappings."""
    before = _ostrel._slow_huge_page_ns_per_byte(0)
    yield
    _ostrel._slow_huge_page_ns_per_byte(before)


@pytest.mark.parametrize("half_rate, threads, slow", [(False, 1, False), (True, 1, False),
                                                       (False, 3, False), (False, 1, True)])
def test_a_misjudged_length_still_gives_palvo_s_samples(tmp_path, request, misjudged, half_rate,
                                                         threads, slow):
    if slow:
        request.getfixturevalue("slow_huge_pages")
    path, errs = misjudged
    data = path.read_bytes()
    run("palvo", path, tmp_path / "out.raw", "-R", *(["-H"] if half_rate else []))
    expected = pcm_of(tmp_path / "out.raw")
    samples, _ = ostrel.decode(data, half_rate=half_rate, threads=threads)
    assert np.array_equal(samples.ravel(), expected)
    decoder = ostrel.Decoder(half_rate=half_rate, threads=threads).feed(data).finish()
    assert np.array_equal(decoder._core.drain(), expected)  # grown, with no length to go by
    # The case still errs as it says.
    info = ostrel.info(data)
    assert errs(info.duration_estimate * info.channels // (2 if half_rate else 1), len(expected))


# Run in a child: the memory a decode adds to the process at its highest, against the result.
PEAK = r"""
import sys
import ostrel
def status(field):
    with open("/proc/self/status") as lines:
        return next(int(l.split()[1]) * 1024 for l in lines if l.startswith(field))
data = open(sys.argv[1], "rb").read()
before = status("VmRSS")
samples, _ = ostrel.decode(data)
print(status("VmHWM") - before, samples.nbytes)
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc")
def test_a_decode_takes_little_more_memory_than_its_result(misjudged):
    done = subprocess.run([sys.executable, "-c", PEAK, misjudged[0]], capture_output=True,
                          text=True, check=True)
    added, result = map(int, done.stdout.split())
    assert added <= 1.2 * result + (2 << 20), (added, result)

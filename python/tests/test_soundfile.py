"""Arrays from and to soundfile, as the README shows them."""

import numpy as np
import pytest

import ostrel
from conftest import require, signal

try:
    import soundfile
except ImportError:
    soundfile = None


@pytest.fixture
def flac(tmp_path):
    require(soundfile is not None, "python3-soundfile")
    soundfile.write(tmp_path / "x.flac", signal(44100, 2), 44100, subtype="PCM_16")
    return tmp_path / "x.flac"


def test_the_readme_example(flac, monkeypatch):
    monkeypatch.chdir(flac.parent)
    data, rate = soundfile.read("x.flac", dtype="int16")
    stream = ostrel.encode(data, rate, bitrate=128)
    frames = list(ostrel.Decoder().feed(stream).finish())
    assert len(frames) == -(-44100 // 1152) and {f.bitrate_kbps for f in frames} == {128}


def test_a_round_trip_through_soundfile_arrays(flac, tmp_path):
    data, rate = soundfile.read(flac, dtype="int16")
    decoded, decoded_rate = ostrel.decode(ostrel.encode(data, rate, mode="joint_stereo"))
    soundfile.write(tmp_path / "back.wav", decoded, decoded_rate, subtype="PCM_16")
    back, back_rate = soundfile.read(tmp_path / "back.wav", dtype="int16")
    assert back_rate == rate and np.array_equal(back, decoded)
    assert back.shape == (-(-len(data) // 1152) * 1152, 2)
    original, delayed = data[:-481].astype(float), back[481 : len(data)].astype(float)
    assert 10 * np.log10(np.sum(original**2) / np.sum((original - delayed) ** 2)) > 15
    mono = soundfile.read(flac, dtype="int16")[0][:, 0]
    assert ostrel.decode(ostrel.encode(mono, rate, bitrate=96))[0].shape[1] == 1

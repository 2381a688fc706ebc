"""Arrays from and to soundfile, as the README shows them."""

import textwrap

import numpy as np
import pytest

import ostrel
from conftest import CLONE, require, signal

try:
    import soundfile
except ImportError:
    soundfile = None


@pytest.fixture
def flac(tmp_path):
    require(soundfile is not None, "python3-soundfile")
    soundfile.write(tmp_path / "x.flac", signal(44100, 2), 44100, subtype="PCM_16")
    return tmp_path / "x.flac"


def readme_example():
    """The indented block of the README's Python section that begins with an import."""
    section = (CLONE / "README.md").read_text().split("## Using it from Python")[1]
    lines = section[section.index("    import ") :].splitlines()
    end = next(i for i, line in enumerate(lines) if line and not line.startswith("    "))
    return textwrap.dedent("\n".join(lines[:end]))


def test_the_readme_example_runs_as_written(flac, monkeypatch):
    monkeypatch.chdir(flac.parent)
    names = {}
    exec(readme_example(), names)
    frames = list(ostrel.Decoder().feed((flac.parent / "x.mp2").read_bytes()).finish())
    assert len(frames) == -(-44100 // 1152) and {f.bitrate_kbps for f in frames} == {128}
    assert names["samples"].shape == (len(frames) * 1152, 2) and names["rate"] == 44100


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

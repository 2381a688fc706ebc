"""What the package's tests share: the programs of the build tree the package was built
against, the shared test data beside the clone and generated signals."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

CLONE = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("OSTREL_BUILD_DIR", CLONE / "build")).resolve()
SHARED = CLONE.parent / "shared"


def require(condition, what):
    """Skips the test without `what`; a CI run (CI set) must have it and fails instead."""
    if condition:
        return
    if os.environ.get("CI"):
        pytest.fail(f"{what} missing")
    pytest.skip(f"{what} missing")


def program(name):
    path = BUILD / name
    require(path.is_file(), f"{path} (build the tree first)")
    return path


def run(name, *args):
    """Runs ostrel or palvo, expecting success."""
    done = subprocess.run([program(name), *map(str, args)], capture_output=True,
                          stdin=subprocess.DEVNULL)
    assert done.returncode == 0, done.stdout.decode(errors="replace")


def shared_files(*patterns):
    """The shared data files matching `patterns`, sorted; [] without the shared folder."""
    return sorted(p for pattern in patterns for p in SHARED.glob(pattern))


def signal(frames, channels=2, rate=44100, seed=1):
    """int16 samples of shape (frames, channels): a tone per channel, a sweep and some noise."""
    t = np.arange(frames) / rate
    rng = np.random.default_rng(seed)
    columns = [
        0.3 * np.sin(2 * np.pi * (330 + 110 * c) * t)
        + 0.2 * np.sin(2 * np.pi * (200 + 4000 * t) * t)
        + 0.05 * rng.standard_normal(frames)
        for c in range(channels)
    ]
    return (np.stack(columns, axis=1) * 32767).astype(np.int16)


def raw_file(path, samples):
    """Writes samples as headerless 16-bit little-endian PCM."""
    np.asarray(samples).astype("<i2").tofile(path)
    return path


def pcm_of(path):
    """The 16-bit little-endian values of a file."""
    return np.fromfile(path, "<i2")


@pytest.fixture
def shared():
    require(SHARED.is_dir(), f"shared test data {SHARED}")
    return SHARED

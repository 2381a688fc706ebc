"""Threads: coding runs without the GIL, and threads get the bytes one thread gets."""

import os
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import ostrel
from conftest import signal

SETTINGS = [
    {"layer": 2}, {"layer": 2, "mode": "joint_stereo", "psymodel": 2}, {"layer": 1},
    {"layer": 1, "psymodel": 2, "crc": True}, {"bitrate": 128}, {"layer": 2, "psymodel": 2},
    {"mode": "dual_channel", "bitrate": 384}, {"layer": 1, "mode": "joint_stereo"},
]


def test_eight_threads_encode_and_decode_as_one():
    samples = signal(40 * 1152)
    alone = [ostrel.encode(samples, 44100, **s) for s in SETTINGS]
    decoded = [ostrel.decode(stream)[0] for stream in alone]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(lambda s: ostrel.encode(samples, 44100, **s), SETTINGS * 2))
        back = list(pool.map(lambda stream: ostrel.decode(stream)[0], alone * 2))
    assert together == alone * 2
    assert all(np.array_equal(a, b) for a, b in zip(back, decoded * 2))


def test_worker_threads_give_one_thread_s_bytes_and_samples():
    # Over more than two chunks of 128 Layer II frames, cut unevenly.
    samples = signal(300 * 1152 + 5)
    alone = ostrel.encode(samples, 44100, mode="joint_stereo")
    encoder = ostrel.Encoder(44100, 2, mode="joint_stereo", threads=3)
    cuts = [0, 7, 150000, 150001, len(samples)]
    together = b"".join(encoder.encode(samples[a:b]) for a, b in zip(cuts, cuts[1:]))
    assert together + encoder.finish() == alone
    expected, _ = ostrel.decode(alone)
    assert np.array_equal(ostrel.decode(alone, threads=3)[0], expected)
    decoder = ostrel.Decoder(threads=2)
    frames = [f for at in range(0, len(alone), 50000) for f in decoder.feed(alone[at:at + 50000])]
    frames += decoder.finish()
    assert np.array_equal(np.concatenate([f.samples for f in frames]), expected)
    for wrong in (-1, 65):
        with pytest.raises(ostrel.SettingsError):
            ostrel.Encoder(44100, 2, threads=wrong)
        with pytest.raises(ostrel.SettingsError):
            ostrel.Decoder(threads=wrong)


# Run in a child: with thread creation refused (RLIMIT_NPROC, which root ignores, hence nobody),
# threaded coders fail with the resource code. Exits 77 where the limit cannot be had.
REFUSED_THREADS = r"""
import os, resource, sys, threading
import numpy as np
import ostrel
try:
    if os.getuid() == 0:
        import pwd
        nobody = pwd.getpwnam("nobody")
        os.setgroups([])
        os.setgid(nobody.pw_gid)
        os.setuid(nobody.pw_uid)
    resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
    threading.Thread(target=lambda: None).start()
    sys.exit(77)
except (KeyError, OSError, ValueError):
    sys.exit(77)
except RuntimeError:
    pass
for make in (lambda: ostrel.Encoder(44100, 2, threads=2), lambda: ostrel.Decoder(threads=2)):
    try:
        make()
        print("created")
    except ostrel.SettingsError as refused:
        print("SettingsError", refused.code, refused)
    except ostrel.Error as failed:
        print("Error", failed.code, failed)
# One thread needs none.
print(ostrel.decode(ostrel.encode(np.zeros((2304, 2), np.int16), 44100))[0].shape)
"""


def test_a_refused_worker_thread_is_a_resource_error_not_settings():
    done = subprocess.run([sys.executable, "-c", REFUSED_THREADS], capture_output=True,
                          text=True, env={**os.environ, "OPENBLAS_NUM_THREADS": "1"})
    if done.returncode == 77:
        pytest.skip("no way to refuse threads here (RLIMIT_NPROC without effect)")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        f"Error {ostrel.ERROR_RESOURCE} system resource unavailable (layer 2, mode stereo, "
        "2 channels, psymodel 1, emphasis 0, threads 2)",
        f"Error {ostrel.ERROR_RESOURCE} system resource unavailable (threads 2)",
        "(2304, 2)",
    ]


def test_one_encoder_shared_by_threads_stays_whole():
    encoder = ostrel.Encoder(44100, 2)
    piece = signal(1000)
    with ThreadPoolExecutor(8) as pool:
        streams = list(pool.map(lambda _: encoder.encode(piece), range(64)))
    stream = b"".join(streams) + encoder.finish()
    assert encoder.frames == -(-64 * 1000 // 1152)
    frames = list(ostrel.Decoder().feed(stream).finish())
    assert len(frames) == encoder.frames and not any(f.crc_failed for f in frames)


def test_coding_lets_other_threads_run():
    # With the interpreter asked never to switch threads by itself, another thread runs during
    # a call only if the call lets go of the GIL.
    samples = signal(30 * 44100)
    stream = ostrel.encode(samples, 44100)
    ticks, done = [0], threading.Event()

    def tick():
        while not done.is_set():
            ticks[0] += 1
            time.sleep(0.0001)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        during = []
        for call in (lambda: ostrel.encode(samples, 44100), lambda: ostrel.decode(stream)):
            before = ticks[0]
            call()
            during.append(ticks[0] - before)
    finally:
        done.set()
        ticker.join()
        sys.setswitchinterval(interval)
    assert all(n > 0 for n in during), during

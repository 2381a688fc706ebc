"""ostrel.batch: many files on a local process pool or a Dask cluster, with the programs' bytes,
a bad file or a killed worker not stopping the others, and a re-run resuming."""

import faulthandler
import hashlib
import multiprocessing
import os
import signal as signals
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import ostrel
import ostrel.batch
from conftest import require, run, signal

soundfile = pytest.importorskip("soundfile")

# Every wait of these tests is bounded; should one hang all the same, the watchdog ends the run
# with the stacks rather than holding up CI.
WAIT = 60
WATCHDOG = 240


@pytest.fixture(autouse=True)
def watchdog():
    faulthandler.dump_traceback_later(WATCHDOG, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def client():
    try:
        import distributed
    except ImportError:
        distributed = None
    require(distributed, "python3-distributed")
    faulthandler.dump_traceback_later(WATCHDOG, exit=True)
    # Loopback only: without an address of their own the dashboards listen on every interface.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                       worker_dashboard_address="127.0.0.1:0")
    client = distributed.Client(cluster, timeout=WAIT)
    client.wait_for_workers(2, timeout=WAIT)
    yield client
    faulthandler.dump_traceback_later(WATCHDOG, exit=True)
    client.close(timeout=WAIT)
    cluster.close(timeout=WAIT)
    faulthandler.cancel_dump_traceback_later()


# name: (frames, channels, rate)
WAVES = {"a.wav": (5000, 2, 44100), "b.wav": (3000, 1, 48000), "c.wav": (4000, 2, 24000),
         "d.wav": (1152, 2, 32000), "sub/e.wav": (2500, 1, 22050)}


def wave_folder(folder, waves=WAVES):
    for seed, (name, (frames, channels, rate)) in enumerate(waves.items()):
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        soundfile.write(path, signal(frames, channels, rate, seed), rate, subtype="PCM_16")
    return sorted(folder.rglob("*.wav"))


def expect_done(results, programs_dir, program, options=()):
    """Every result done, its output the program's bytes for its input, size and hash right."""
    for result in results:
        assert result.status == ostrel.batch.DONE, result
        expected = programs_dir / (Path(result.output).name + ".expected")
        run(program, result.input, expected, *options)
        data = Path(result.output).read_bytes()
        assert data == expected.read_bytes(), result.output
        assert (result.bytes, result.sha256) == (len(data), hashlib.sha256(data).hexdigest())


@pytest.mark.parametrize("settings, options", [
    ({}, []), ({"layer": 1, "psymodel": 2, "crc": True}, ["-l1", "-Pa", "-E"])])
def test_the_cluster_writes_the_programs_bytes(tmp_path, client, settings, options):
    inputs = wave_folder(tmp_path / "in")
    (tmp_path / "expected").mkdir()
    encoded = ostrel.batch.encode_files(inputs, tmp_path / "out", client=client, timeout=WAIT,
                                        **settings)
    assert [r.input for r in encoded] == list(map(str, inputs))
    suffix = ".mpa" if settings else ".mp2"
    assert [Path(r.output).name for r in encoded] == [p.stem + suffix for p in inputs]
    expect_done(encoded, tmp_path / "expected", "ostrel", options)
    decoded = ostrel.batch.decode_files([r.output for r in encoded], tmp_path / "back",
                                        client=client, timeout=WAIT, as_completed=True)
    expect_done(list(decoded), tmp_path / "expected", "palvo")
    assert not list(tmp_path.rglob("*.part"))


def test_a_bad_file_fails_alone(tmp_path, client):
    inputs = wave_folder(tmp_path)
    (tmp_path / "text.wav").write_text("not audio")
    (tmp_path / "stream.wav").write_bytes(ostrel.encode(signal(3000), 44100))
    inputs[2:2] = [tmp_path / "text.wav", tmp_path / "missing.wav", tmp_path / "stream.wav"]
    results = ostrel.batch.encode_files(inputs, tmp_path / "out", client=client, retries=1,
                                        timeout=WAIT)
    failures = {Path(r.input).name: r for r in results if r.status == ostrel.batch.FAILED}
    assert failures.keys() == {"text.wav", "missing.wav", "stream.wav"}
    assert "not a WAVE file" in failures["text.wav"].error
    assert "No such file" in failures["missing.wav"].error
    assert "looks like an MPEG audio stream" in failures["stream.wav"].error
    assert all(not Path(r.output).exists() and r.sha256 is None for r in failures.values())
    (tmp_path / "expected").mkdir()
    expect_done([r for r in results if r not in failures.values()], tmp_path / "expected",
                "ostrel")


def _writer(pids, prefix):
    """The first of pids with a temporary output open whose path starts with prefix, or None."""
    for pid in pids:
        fds = f"/proc/{pid}/fd"
        try:
            links = [os.readlink(f"{fds}/{fd}") for fd in os.listdir(fds)]
        except OSError:
            continue
        if any(link.startswith(str(prefix)) and link.endswith(".part") for link in links):
            return pid
    return None


def _wait_for(condition):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if (found := condition()) is not None:
            return found
        time.sleep(0.005)
    pytest.fail("waited in vain")


def pool_pids():
    return [p.pid for p in multiprocessing.active_children()]


def _killed_mid_run(tmp_path, pids, **batch):
    """Runs a batch with one long file, kills the process writing it, and checks that its retry
    gives the program's bytes and that the output's name never held a partial file."""
    inputs = wave_folder(tmp_path / "in", {"long.wav": (120 * 44100, 2, 44100), **WAVES})
    out = tmp_path / "out"
    with ThreadPoolExecutor(1) as thread:
        running = thread.submit(ostrel.batch.encode_files, inputs, out, timeout=WAIT, **batch)
        os.kill(_wait_for(lambda: _writer(pids(), out / ".long.mp2.")), signals.SIGKILL)
        assert not (out / "long.mp2").exists()
        results = running.result(timeout=WAIT)
    (tmp_path / "expected").mkdir()
    expect_done(results, tmp_path / "expected", "ostrel")
    assert not list(out.rglob("*.part"))


def test_a_killed_worker_is_retried_to_the_same_bytes(tmp_path, client):
    def worker_pids():
        return client.run(os.getpid, wait=True).values()

    _killed_mid_run(tmp_path, worker_pids, client=client)
    client.wait_for_workers(2, timeout=WAIT)


def test_a_killed_pool_process_is_retried_to_the_same_bytes(tmp_path):
    _killed_mid_run(tmp_path, pool_pids, workers=1)


def test_a_timeout_fails_what_is_unfinished(tmp_path):
    inputs = wave_folder(tmp_path / "in", {"long.wav": (120 * 44100, 2, 44100), **WAVES})
    started = time.monotonic()
    results = ostrel.batch.encode_files(inputs, tmp_path / "out", workers=1, timeout=0.2)
    assert time.monotonic() - started < WAIT / 2
    (long,) = [r for r in results if r.input.endswith("long.wav")]
    assert long.status == ostrel.batch.FAILED and "timeout" in long.error
    # The task was stopped, not left to finish.
    _wait_for(lambda: True if _writer(pool_pids(), tmp_path / "out") is None else None)
    assert not (tmp_path / "out" / "long.mp2").exists()


def test_a_rerun_skips_finished_files(tmp_path):
    inputs = wave_folder(tmp_path / "in")
    first = ostrel.batch.encode_files(inputs, tmp_path / "out", workers=2, timeout=WAIT)
    assert {r.status for r in first} == {ostrel.batch.DONE}
    (tmp_path / "out" / "b.mp2").unlink()
    stamps = {r.output: os.stat(r.output).st_mtime_ns for r in first if os.path.exists(r.output)}
    again = ostrel.batch.encode_files(inputs, tmp_path / "out", workers=2, timeout=WAIT)
    assert [r.status == ostrel.batch.DONE for r in again] == [p.name == "b.wav" for p in inputs]
    assert [(r.output, r.bytes) for r in again] == [(r.output, r.bytes) for r in first]
    assert [r.sha256 for r in again if r.status == ostrel.batch.DONE] == [first[1].sha256]
    assert all(os.stat(name).st_mtime_ns == stamp for name, stamp in stamps.items())
    overwritten = ostrel.batch.encode_files(inputs, tmp_path / "out", workers=2, overwrite=True,
                                            timeout=WAIT)
    assert [r.status for r in overwritten] == [ostrel.batch.DONE] * len(inputs)


def test_output_names_stay_inside_out_dir(tmp_path):
    (source,) = wave_folder(tmp_path / "in", {"a.wav": (2000, 2, 44100)})
    out = tmp_path / "deep" / "out"
    cases = [source, (source, "../escaped.mp2"), (source, str(tmp_path / "absolute.mp2")),
             (source, "x/../kept.mp2"), (source, "a.mp2"), (source, "sub/a.mp2")]
    results = ostrel.batch.encode_files(cases, out, workers=1, timeout=WAIT)
    assert [r.status for r in results] == ["done", "failed", "failed", "done", "failed", "done"]
    assert "leaves" in results[1].error and "leaves" in results[2].error
    assert "already the output of" in results[4].error
    written = sorted(p.relative_to(tmp_path) for p in tmp_path.rglob("*.mp2"))
    assert written == [Path("deep/out/a.mp2"), Path("deep/out/kept.mp2"),
                       Path("deep/out/sub/a.mp2")]
    beside = ostrel.batch.encode_files([source], layer=1, workers=1, timeout=WAIT)
    assert beside[0].output == str(source.with_suffix(".mpa"))
    with pytest.raises(TypeError, match="bitrat"):
        ostrel.batch.encode_files([source], out, bitrat=128)


def batch_command(*args):
    return subprocess.run([sys.executable, "-m", "ostrel.batch", *map(str, args)], text=True,
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=WAIT)


@pytest.mark.parametrize("on_cluster", [False, True], ids=["local", "cluster"])
def test_the_command_line(tmp_path, request, on_cluster):
    wave_folder(tmp_path / "in")
    (tmp_path / "in" / "notes.txt").write_text("not an input")
    where = ["--workers", "2"]
    if on_cluster:
        where = ["--scheduler", request.getfixturevalue("client").scheduler.address]
    done = batch_command("encode", tmp_path / "in", tmp_path / "out", "--bitrate", "128", *where)
    assert done.returncode == 0, done.stderr
    lines = [line.split("\t") for line in done.stdout.splitlines()]
    assert sorted(line[4] for line in lines) == sorted(
        str(tmp_path / "out" / name.replace(".wav", ".mp2")) for name in WAVES)
    assert {line[0] for line in lines} == {"done"} and done.stderr.endswith("5 files: 5 done\n")
    for name in WAVES:
        run("ostrel", tmp_path / "in" / name, tmp_path / "expected.mp2", "-B128")
        mp2 = (tmp_path / "out" / name).with_suffix(".mp2")
        assert mp2.read_bytes() == (tmp_path / "expected.mp2").read_bytes()
    (tmp_path / "out" / "broken.mp2").write_bytes(b"no frames here")
    done = batch_command("decode", tmp_path / "out" / "*.mp2", tmp_path / "wav", "--raw", *where)
    assert done.returncode == 1
    assert done.stderr.endswith("5 files: 4 done, 1 failed\n")
    assert sorted(p.name for p in (tmp_path / "wav").iterdir()) == ["a.raw", "b.raw", "c.raw",
                                                                   "d.raw"]
    missing = batch_command("encode", tmp_path / "nothing*", tmp_path / "out")
    assert missing.returncode == 1 and "no input files" in missing.stderr
    if not on_cluster:
        nobody = batch_command("encode", tmp_path / "in", tmp_path / "out", "--scheduler",
                               "tcp://127.0.0.1:1", "--timeout", "0.5")
        assert nobody.returncode == 1 and "no scheduler at" in nobody.stderr


def test_two_hundred_files_on_the_cluster(tmp_path, client):
    waves = {f"{i:03}.wav": (1152 + 97 * i, 1 + i % 2, (44100, 48000, 32000, 24000)[i % 4])
             for i in range(200)}
    inputs = wave_folder(tmp_path / "in", waves)
    (tmp_path / "expected").mkdir()
    encoded = ostrel.batch.encode_files(inputs, tmp_path / "out", client=client, timeout=WAIT)
    expect_done(encoded, tmp_path / "expected", "ostrel")
    decoded = ostrel.batch.decode_files([r.output for r in encoded], tmp_path / "back",
                                        client=client, timeout=WAIT)
    expect_done(decoded, tmp_path / "expected", "palvo")

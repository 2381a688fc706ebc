"""One file of a batch, run wherever the task lands: it reads its input and writes its output
itself, so only the names travel."""

import contextlib
import glob
import hashlib
import os
import secrets
from typing import NamedTuple, Optional

from . import Error, decode_file, encode_file

DONE, SKIPPED, FAILED = "done", "skipped", "failed"
CODERS = {"encode": encode_file, "decode": decode_file}


class Job(NamedTuple):
    kind: str  # "encode" or "decode"
    input: str
    output: str
    settings: dict
    overwrite: bool


class Result(NamedTuple):
    """What became of one file: status is "done", "skipped" (the output existed) or "failed".
    bytes is the output's size, sha256 its hash (None when skipped: not read), error the
    failure's message."""

    input: str
    output: str
    status: str
    bytes: int = 0
    sha256: Optional[str] = None
    error: Optional[str] = None


def failed(job, error):
    return Result(job.input, job.output, FAILED, error=error)


def message(exception):
    return str(exception) or type(exception).__name__


def _digest(path):
    """The file's size and SHA-256, flushed to the disk on the way (before it is renamed)."""
    sha = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while piece := f.read(1 << 20):
            sha.update(piece)
            size += len(piece)
        os.fsync(f.fileno())
    return size, sha.hexdigest()


def refuse_output(job):
    """A failed Result where the output names a folder or the input itself, else None."""
    if os.path.isdir(job.output):
        return failed(job, f"the output '{job.output}' is a directory")
    if os.path.exists(job.output) and os.path.exists(job.input) and os.path.samefile(
            job.input, job.output):
        return failed(job, f"the output '{job.output}' is the input")
    return None


def run_job(job):
    """Codes one file into a temporary name beside the output, renamed once complete, so that a
    killed or retried task never leaves a partial file under the output's name. Inputs the codec
    refuses give a failed Result; other errors (I/O) raise, for the caller to retry."""
    refused = refuse_output(job)
    if refused:
        return refused
    if os.path.lexists(job.output) and not job.overwrite:
        # Outputs that existed were skipped before the batch: this one is from an earlier run of
        # this very task, whose result was lost with its worker.
        return Result(job.input, job.output, DONE, *_digest(job.output))
    folder, name = os.path.split(job.output)
    if folder:
        os.makedirs(folder, exist_ok=True)
    partial = os.path.join(folder, f".{name}.{secrets.token_hex(4)}.part")
    try:
        try:
            CODERS[job.kind](job.input, partial, **job.settings)
        except (Error, ValueError, TypeError) as refused:
            return failed(job, message(refused))
        size, sha256 = _digest(partial)
        os.replace(partial, job.output)
    finally:
        if os.path.lexists(partial):
            os.remove(partial)
    # What earlier attempts of this task left when they were killed.
    stale_names = f".{glob.escape(name)}.{'[0-9a-f]' * 8}.part"
    for stale in glob.glob(os.path.join(glob.escape(folder), stale_names)):
        with contextlib.suppress(FileNotFoundError):
            os.remove(stale)
    return Result(job.input, job.output, DONE, size, sha256)

"""Encoding and decoding many files at once: on a local process pool, or on a Dask cluster
through a ``distributed.Client``, with the bytes the programs write.

Each task reads its input and writes its output itself (only the names travel, so on a cluster
every worker must see the files at the same paths, e.g. on a shared file system). An output is
written under a temporary name beside it and renamed once complete; an existing output is
skipped unless ``overwrite`` is set, so a batch run again after a crash does what is left. One
file failing never stops the others: every file gets a :class:`Result`.

The command line: ``python3 -m ostrel.batch encode|decode DIR_OR_GLOB OUT_DIR [options]``.
"""

import os
import sys
from itertools import chain

from ._batch_plan import check_settings, plan
from ._batch_run import Deadline, on_cluster, on_pool
from ._batch_task import DONE, FAILED, SKIPPED, Result

__all__ = ["DONE", "FAILED", "SKIPPED", "Result", "decode_files", "encode_files"]


def _tqdm():
    try:
        from tqdm import tqdm
    except ImportError:
        return None
    return tqdm


def _results(kind, planned, client, retries, workers, progress, timeout):
    """(index, Result) for every planned input, as they finish."""
    places = [i for i, item in enumerate(planned) if not isinstance(item, Result)]
    jobs = [planned[i] for i in places]
    bar_type = _tqdm() if progress else None
    bar = bar_type(total=len(planned), unit="file", desc=kind) if bar_type else None
    deadline = Deadline(timeout)
    if client is not None:
        # Workers have working folders of their own.
        absolute = [job._replace(input=os.path.abspath(job.input),
                                 output=os.path.abspath(job.output)) for job in jobs]
        finished = on_cluster(client, absolute, retries, deadline,
                              dask_progress=progress and bar is None and timeout is None)
    else:
        finished = on_pool(jobs, retries, workers, deadline)
    settled = ((i, item) for i, item in enumerate(planned) if isinstance(item, Result))
    # Results carry the names as given.
    coded = ((places[i], r._replace(input=jobs[i].input, output=jobs[i].output))
             for i, r in finished)
    try:
        for index, result in chain(settled, coded):
            if bar is not None:
                bar.update()
            yield index, result
    finally:
        finished.close()
        if bar is not None:
            bar.close()


def _run(kind, inputs, out_dir, client, retries, overwrite, workers, progress, as_completed,
         timeout, settings):
    check_settings(kind, settings)
    planned = plan(kind, inputs, out_dir, settings, overwrite)
    results = _results(kind, planned, client, retries, workers, progress, timeout)
    if as_completed:
        return (result for _, result in results)
    ordered = {}
    for index, result in results:
        ordered[index] = result
    return [ordered[i] for i in range(len(ordered))]


def encode_files(inputs, out_dir=None, *, client=None, retries=2, overwrite=False, workers=None,
                 progress=False, as_completed=False, timeout=None, **settings):
    """Encodes WAVE files (or headerless ones with ``raw=True``) into stream files, each exactly
    what ``ostrel`` writes for it with the same settings.

    inputs: paths, or (input, output) pairs. A bare path writes its name with ``.mp2`` (Layer I:
    ``.mpa``) into out_dir, or beside itself without out_dir; a pair's output is relative to
    out_dir when one is given, and refused (a failed Result) when it would lead out of it.
    client: a ``distributed.Client`` to run the files on its cluster; without one, a local pool
    of ``workers`` processes (default one per processor). retries: how often a task that
    raised (an I/O error) or whose process died runs again. progress: a tqdm bar as files
    finish (without tqdm, on a cluster, Dask's own progress). timeout: seconds for the whole
    batch; files not finished by then fail. settings: those of :func:`ostrel.encode_file`;
    ``threads`` defaults to one coder thread per task.

    Returns a list of :class:`Result`, one per input in order; with ``as_completed`` an
    iterator of them as they finish (the batch runs as it is iterated).
    """
    return _run("encode", inputs, out_dir, client, retries, overwrite, workers, progress,
                as_completed, timeout, settings)


def decode_files(inputs, out_dir=None, *, client=None, retries=2, overwrite=False, workers=None,
                 progress=False, as_completed=False, timeout=None, **settings):
    """Decodes stream files into WAVE files (``raw=True``: headerless samples), each exactly what
    ``palvo`` writes for it. Outputs are named ``.wav`` (raw: ``.raw``); the settings are those
    of :func:`ostrel.decode_file`, everything else as for :func:`encode_files`."""
    return _run("decode", inputs, out_dir, client, retries, overwrite, workers, progress,
                as_completed, timeout, settings)


if __name__ == "__main__":
    from ._batch_cli import main

    sys.exit(main())

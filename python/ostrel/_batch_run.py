"""Running a batch's jobs on a local process pool or a Dask cluster, results as they finish."""

import concurrent.futures as cf
import os
import time
from collections import deque
from concurrent.futures.process import BrokenProcessPool

from ._batch_task import failed, message, run_job

# How long the futures of a broken pool may take to report it.
BROKEN_POOL_GRACE = 30
# Seconds between looks at a cluster's results that were lost with their worker.
LOST_POLL = 0.1


class Deadline:
    def __init__(self, timeout):
        self.timeout = timeout
        self.end = None if timeout is None else time.monotonic() + timeout

    def left(self):
        return None if self.end is None else max(0.0, self.end - time.monotonic())

    def expired(self):
        return self.end is not None and time.monotonic() >= self.end

    def missed(self, job):
        return failed(job, f"not finished within the timeout of {self.timeout} s")


def _gave_up(job, error, attempts):
    return failed(job, f"{message(error)} (after {attempts} attempts)" if attempts > 1
                  else message(error))


def _stop(pool):
    """Ends the pool without waiting for tasks still running (they only ever write to their
    temporary names)."""
    processes = list((getattr(pool, "_processes", None) or {}).values())
    pool.shutdown(wait=False, cancel_futures=True)
    for process in processes:
        process.terminate()


def on_pool(jobs, retries, workers, deadline):
    """Yields (index, Result) as jobs finish on a pool of `workers` processes. A job that raises,
    or whose process dies (which breaks the whole pool: it is started again), runs again up to
    `retries` times."""
    attempts = [0] * len(jobs)
    queue = deque(range(len(jobs)))
    workers = max(1, min(workers or os.cpu_count() or 1, len(jobs)))
    pool = None
    live = {}
    try:
        while queue or live:
            if pool is None:
                pool = cf.ProcessPoolExecutor(workers)
            while queue:
                index = queue.popleft()
                live[pool.submit(run_job, jobs[index])] = index
            done, _ = cf.wait(live, timeout=deadline.left(), return_when=cf.FIRST_COMPLETED)
            if not done:
                for index in live.values():
                    yield index, deadline.missed(jobs[index])
                live.clear()
                return
            if any(isinstance(f.exception(), BrokenProcessPool) for f in done):
                # Every task of a broken pool fails: collect them all, then start a new pool.
                done |= cf.wait(live, timeout=BROKEN_POOL_GRACE)[0]
                _stop(pool)
                pool = None
            for future in done:
                index = live.pop(future)
                error = future.exception()
                if error is None:
                    yield index, future.result()
                    continue
                attempts[index] += 1
                if attempts[index] > retries:
                    yield index, _gave_up(jobs[index], error, attempts[index])
                else:
                    queue.append(index)
            if pool is None:
                for future, index in live.items():
                    attempts[index] += 1
                    queue.append(index)
                live.clear()
    finally:
        if pool is not None:
            _stop(pool)


def on_cluster(client, jobs, retries, deadline, dask_progress):
    """Yields (index, Result) as jobs finish on the cluster of a distributed.Client; Dask reruns a
    job that raises up to `retries` times, and one whose worker died on another worker."""
    import distributed

    futures = client.map(run_job, jobs, pure=False, retries=retries)
    index = {future.key: i for i, future in enumerate(futures)}
    live = set(futures)
    try:
        if dask_progress:
            distributed.progress(futures, multi=False)
        while live:
            # A result lost with its worker is computed again; look at it again shortly.
            lost = {future for future in live if future.status == "lost"}
            step = deadline.left()
            if lost:
                step = LOST_POLL if step is None else min(step, LOST_POLL)
            done = set()
            if live - lost:
                try:
                    done = distributed.wait(live - lost, timeout=step,
                                            return_when="FIRST_COMPLETED").done
                except TimeoutError:
                    pass
            else:
                time.sleep(step)
            if not done and deadline.expired():
                for future in live:
                    yield index[future.key], deadline.missed(jobs[index[future.key]])
                return
            for future in done:
                if future.status == "lost":
                    continue
                live.remove(future)
                i = index[future.key]
                if future.status == "finished":
                    yield i, future.result(timeout=deadline.left())
                elif future.status == "error":
                    yield i, failed(jobs[i], message(future.exception(timeout=deadline.left())))
                else:
                    yield i, failed(jobs[i], f"the task was {future.status}")
    finally:
        if live:
            client.cancel(list(live))

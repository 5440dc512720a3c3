"""Corpus runs: every file of a corpus compared or tuned on its own, in this
process or spread over a Dask distributed cluster.

Give `client` (a distributed.Client) to run on the cluster: each file is one
task, run by whichever worker is free, and the results come back in the
order of `paths`. Every result is the same as the local run's for the same
arguments (sizes, settings found, evaluation counts; compare's timings are
measured where they ran). The workers open the paths themselves, so the
files must be at the same paths on every worker (a shared or copied
corpus), and every worker needs the ari package installed. See
docs/python.md for starting a scheduler and workers on real hosts.
"""

from __future__ import annotations

import os
from typing import Iterable, List, Optional

from . import _research


def _run(function, tasks: List[tuple], client) -> list:
    if client is None:
        return [function(*task) for task in tasks]
    # pure=False: a task's result is not a function of its arguments alone
    # when it holds timings, so Dask must not reuse one run for another.
    futures = client.map(function, *zip(*tasks), pure=False) if tasks else []
    return client.gather(futures)


def _tune_file(path: str, base: str, evals: int, seed: Optional[int], jobs: int) -> dict:
    result = _research.tune([path], base=base, evals=evals, seed=seed, jobs=jobs)
    return {"file": path, **result}


def tune(
    paths: Iterable[object],
    base: str = "adaptive",
    evals: int = 200,
    seed: Optional[int] = None,
    jobs: int = 1,
    client=None,
) -> List[dict]:
    """ari.tune on each file of `paths` by itself: one dict per file, in
    order, with its "file" and tune's keys. `jobs` threads per file (per
    task on a cluster, where one per worker thread suits best); the results
    do not depend on it. For one search over all the files together, call
    ari.tune(paths)."""
    tasks = [(os.fspath(p), base, evals, seed, jobs) for p in paths]
    return _run(_tune_file, tasks, client)

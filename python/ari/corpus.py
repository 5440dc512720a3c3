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

import json
import os
import warnings
from typing import Iterable, List, Optional, Sequence

from . import _ari, _compare, _research


def files(paths: Iterable[object]) -> List[str]:
    """The files that `paths` name, as arilab lists them: files as they
    are, directories as every regular file below them sorted by path
    (symbolic links inside them skipped), the same on every machine that
    holds the same tree."""
    return _ari.list_inputs([os.fspath(p) for p in paths])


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
    tasks = [(path, base, evals, seed, jobs) for path in files(paths)]
    return _run(_tune_file, tasks, client)


def _compare_shard(paths: List[str], shard: tuple, options: dict) -> dict:
    return _compare.compare(paths, shard=shard, document=True, **options)


def compare(
    paths: Iterable[object],
    *,
    bwt: bool = False,
    variants: Optional[str] = None,
    peers: Optional[str] = None,
    models: Sequence[str] = (),
    min_time: float = 1.0,
    runs: int = 5,
    jobs: int = 1,
    shards: Optional[int] = None,
    client=None,
    document: bool = False,
    dataframe: bool = False,
):
    """ari.compare over the files of `paths` (files and directories).

    Without `client`, one run here. With one, the file list is cut into
    `shards` shards (default: one per file), shard i holding the files whose
    index in the list is i modulo the count as arilab compare --shard
    takes them; each shard is a task on the cluster, and the shards'
    documents are merged into the one a single run writes, totals computed
    from the per-file rows as a single run computes them. Rows, sizes and
    round trips are the local run's; the timings are each worker's. Shards
    measured on machines with other commits, libraries or CPUs are merged
    all the same, with a warning for each.
    Returns what ari.compare returns for `document` and `dataframe`.
    """
    options = dict(bwt=bwt, variants=variants, peers=peers, models=list(models), min_time=min_time, runs=runs,
                   jobs=jobs)
    names = [os.fspath(p) for p in paths]
    if client is None:
        return _compare.compare(names, document=document, dataframe=dataframe, **options)
    count = shards if shards is not None else max(1, len(files(names)))
    if count < 1:
        raise ValueError("shards must be at least 1")
    tasks = [(names, (i, count), options) for i in range(count)]
    documents = _run(_compare_shard, tasks, client)
    merged, notes = _ari.merge_compare_documents([json.dumps(d) for d in documents])
    for note in notes:
        warnings.warn(note, stacklevel=2)
    return _compare.shaped(json.loads(merged), document, dataframe)

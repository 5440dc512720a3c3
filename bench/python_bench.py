#!/usr/bin/env python3
"""The Python package's three measurements, each paired in one run:

1. threads: eight Python threads compressing eight 768 KB buffers at once,
   against one thread coding the same eight in turn (the GIL is released
   while coding, so the ratio approaches 1/8 on eight free cores), and as
   the control eight processes doing the same;
2. dask: ari.corpus.compare over 32 files on a LocalCluster of 4 worker
   processes, against one ari.compare in this process, with the sizes of
   both checked to be identical;
3. overhead: ari.compress on a 768 KB buffer against the C++ call it makes,
   timed inside the extension.

Each time is the fastest of ROUNDS rounds, the two sides alternating.

    PYTHONPATH=build/python python3 bench/python_bench.py [--corpus FILE] [--rounds N]

The corpus (default /work/corpus/linux-128MiB, else tests/data/kjv768bwt
repeated) gives the buffers and files: consecutive 768,000-byte slices.
"""

import argparse
import pathlib
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

import ari

SLICE = 768_000
ROOT = pathlib.Path(__file__).resolve().parents[1]


def fastest(rounds, *functions):
    """The fastest wall time of each function over `rounds` alternating rounds."""
    best = [float("inf")] * len(functions)
    for _ in range(rounds):
        for i, f in enumerate(functions):
            start = time.perf_counter()
            f()
            best[i] = min(best[i], time.perf_counter() - start)
    return best


def slices(corpus: pathlib.Path, count: int):
    data = corpus.read_bytes()
    while len(data) < count * SLICE:
        data += data
    return [data[i * SLICE:(i + 1) * SLICE] for i in range(count)]


def compress(buffer):
    """ari.compress by reference, which a process pool can send."""
    return ari.compress(buffer)


def threads(buffers, rounds):
    def one_thread():
        for b in buffers:
            ari.compress(b)

    pool = ThreadPoolExecutor(len(buffers))

    def eight_threads():
        list(pool.map(ari.compress, buffers))

    # The control: eight processes, which share no GIL, show what the
    # machine's free cores allow at the moment.
    processes = ProcessPoolExecutor(len(buffers))
    list(processes.map(compress, buffers))

    def eight_processes():
        list(processes.map(compress, buffers))

    alone, together, apart = fastest(rounds, one_thread, eight_threads, eight_processes)
    pool.shutdown()
    processes.shutdown()
    print(f"threads: one thread {alone:.3f} s, eight threads {together:.3f} s, "
          f"ratio {together / alone:.3f} (target <= 0.25); eight processes {apart:.3f} s, "
          f"ratio {apart / alone:.3f}")


def sizes(rows):
    return [(r["kind"], r["file"], r["codec"], r["level"], r["input_bytes"], r["coded_bytes"], r["round_trip"])
            for r in rows]


def dask(buffers, rounds):
    import distributed

    options = dict(variants="adaptive", peers="none", min_time=0.05, runs=3)
    with tempfile.TemporaryDirectory() as tmp:
        for i, b in enumerate(buffers):
            pathlib.Path(tmp, f"part{i:02d}").write_bytes(b)
        with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                      dashboard_address=None, silence_logs=50) as cluster, \
                distributed.Client(cluster) as client:
            results = {}

            def local():
                results["local"] = ari.corpus.compare([tmp], **options)

            def cluster_run():
                results["dask"] = ari.corpus.compare([tmp], client=client, **options)

            alone, spread = fastest(rounds, local, cluster_run)
    same = sizes(results["local"]) == sizes(results["dask"])
    print(f"dask: one process {alone:.3f} s, 4 workers {spread:.3f} s, ratio {spread / alone:.3f} "
          f"(target <= 0.4), {len(buffers)} files, sizes identical: {same}")
    if not same:
        raise SystemExit("dask: the cluster's sizes differ from the local run's")


def overhead(buffer, rounds):
    python_best = cpp_best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        ari.compress(buffer)
        python_best = min(python_best, time.perf_counter() - start)
        cpp_best = min(cpp_best, ari._ari._cpp_compress_seconds(buffer, "adaptive", 1))
    print(f"overhead: Python call {python_best * 1e3:.3f} ms, C++ call {cpp_best * 1e3:.3f} ms, "
          f"overhead {100 * (python_best / cpp_best - 1):.2f}% (target <= 5%)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    default = pathlib.Path("/work/corpus/linux-128MiB")
    parser.add_argument("--corpus", type=pathlib.Path,
                        default=default if default.exists() else ROOT / "tests" / "data" / "kjv768bwt")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", choices=["threads", "dask", "overhead"])
    args = parser.parse_args()
    buffers = slices(args.corpus, 32)
    print(f"corpus {args.corpus}, slices of {SLICE:,} bytes, fastest of {args.rounds} rounds")
    if args.only in (None, "threads"):
        threads(buffers[:8], args.rounds)
    if args.only in (None, "overhead"):
        overhead(buffers[0], 3 * args.rounds)
    if args.only in (None, "dask"):
        dask(buffers, max(1, args.rounds // 2))


if __name__ == "__main__":
    main()

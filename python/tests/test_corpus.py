import pytest

import ari

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    """Four worker processes on loopback, one thread each."""
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=50) as cluster:
        with distributed.Client(cluster) as c:
            yield c


@pytest.fixture(scope="module")
def corpus(kjv, tmp_path_factory):
    """Six files in a tree, of different lengths and kinds."""
    root = tmp_path_factory.mktemp("corpus")
    (root / "sub").mkdir()
    for i in range(6):
        part = kjv[i * 70000:i * 70000 + 9000 * (i + 1)]
        (root / ("sub" if i % 2 else ".") / f"f{i}").write_bytes(part if i != 3 else ari.unbwt(kjv, 5932)[:30000])
    return root


def test_tune_on_a_cluster_is_the_local_run(client, corpus):
    local = ari.corpus.tune([corpus], base="blend", evals=12, seed=5)
    assert [r["file"] for r in local] == ari.corpus.files([corpus]) and len(local) == 6
    assert ari.corpus.tune([corpus], base="blend", evals=12, seed=5, client=client) == local
    assert ari.corpus.tune([corpus], base="mtf", evals=4, client=client) == ari.corpus.tune([corpus], base="mtf", evals=4)


def sizes(rows):
    """What does not depend on where or when a row was measured."""
    return [(r["kind"], r["file"], r["codec"], r["level"], r["input_bytes"], r["coded_bytes"], r["round_trip"],
             r["entropy_bytes"], r["model_bytes"]) for r in rows]


def test_compare_on_a_cluster_is_the_local_run(client, corpus):
    options = dict(variants="adaptive,order0", peers="bzip2", models=["mtf"], min_time=0, runs=1)
    local = ari.corpus.compare([corpus], document=True, **options)
    for shards in [None, 4]:
        spread = ari.corpus.compare([corpus], client=client, shards=shards, document=True, **options)
        assert sizes(spread["rows"]) == sizes(local["rows"])
        assert spread["columns"] == local["columns"]
    assert [r["kind"] for r in local["rows"]].count("total") == 4 + 2  # four coders, two static models

import pytest

import ari

FAST = dict(min_time=0, runs=1)


def test_compare_rows(kjv, tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    a.write_bytes(kjv[:50000])
    b.write_bytes(kjv[400000:420000])
    rows = ari.compare([a, b], variants="adaptive,order0", peers="bzip2", models=["mtf"], **FAST)
    measured = [r for r in rows if r["kind"] == "measured"]
    assert [(r["file"], r["codec"], r["level"]) for r in measured] == [
        (str(f), codec, level) for f in (a, b)
        for codec, level in [("ari", "adaptive"), ("ari", "order0"), ("mtf", "default"), ("bzip2", "9")]]
    for r in measured:
        assert r["round_trip"] == "ok"
        data = (a if r["file"] == str(a) else b).read_bytes()
        if r["codec"] == "ari":
            assert r["coded_bytes"] == len(ari.compress(data, r["level"]))
    totals = [r for r in rows if r["kind"] == "total"]
    assert len(totals) == 4 + 2
    assert totals[0]["coded_bytes"] == sum(r["coded_bytes"] for r in measured if r["level"] == "adaptive")


def test_compare_document_and_dataframe(kjv, tmp_path):
    pandas = pytest.importorskip("pandas")
    path = tmp_path / "a"
    path.write_bytes(kjv[:20000])
    doc = ari.compare([path], peers="none", document=True, **FAST)
    assert doc["tool"] == "arilab compare" and doc["rows"] and set(doc["rows"][0]) == set(doc["columns"])
    frame = ari.compare([path], peers="none", dataframe=True, **FAST)
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == doc["columns"]
    assert list(frame["coded_bytes"][:4]) == [r["coded_bytes"] for r in doc["rows"][:4]]


def test_compare_refuses(tmp_path):
    path = tmp_path / "a"
    path.write_bytes(b"abc")
    with pytest.raises(ari.SettingsError):
        ari.compare([path], variants="bogus", **FAST)
    with pytest.raises(ari.SettingsError):
        ari.compare([path], models=["nosuch"], **FAST)
    with pytest.raises(OSError):
        ari.compare([tmp_path / "missing"], **FAST)

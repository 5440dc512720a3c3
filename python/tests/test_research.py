import numpy as np
import pytest

import ari


@pytest.mark.parametrize("settings", ["adaptive", "blend", "order0", "order1", "adaptive,increment=24"])
def test_trace_adds_up_to_the_file(settings, kjv):
    data = kjv[:60000]
    t = ari.trace(data, settings)
    n = len(data)
    assert t.bits.shape == t.weight.shape == t.context.shape == (n,)
    assert t.bits.dtype == np.float64 and t.context.dtype == np.uint8
    assert t.bits.sum() == pytest.approx(t.ideal_bits, rel=1e-12)
    # L <= C, 8N <= C < 8N + 8, and the ari file is 4 + 5 + N bytes.
    assert t.ideal_bits <= t.coder_bits
    assert 8 * t.shifts <= t.coder_bits < 8 * t.shifts + 8
    assert len(ari.compress(data, settings)) == 4 + 5 + t.shifts
    assert (t.context == np.sort(np.frombuffer(data, np.uint8))).all()


def test_trace_weights(kjv):
    data = kjv[:30000]
    assert (ari.trace(data, "order0").weight == 0).all()
    assert (ari.trace(data, "order1").weight == 1).all()
    w = ari.trace(data, "adaptive").weight
    assert w[0] == 0 and 0 <= w.min() and w.max() <= 1 and len(np.unique(w)) > 100


@pytest.mark.parametrize("model", ["mtf", "cm"])
def test_trace_of_a_family(model, kjv):
    data = kjv[:60000]
    t = ari.trace(data, model)
    assert t.model == model and t.weight.size == 0 and t.shifts is None
    coded_bits = 8 * (len(ari.compress(data, model)) - 4)
    assert t.bits.shape == (len(data),)
    assert abs(t.ideal_bits - coded_bits) < 8 * 16


def test_trace_of_nothing():
    t = ari.trace(b"")
    assert t.bits.size == t.weight.size == t.context.size == 0 and t.ideal_bits == 0


def test_tune_settings(kjv):
    files = [kjv[:40000], kjv[300000:330000]]
    r = ari.tune(files, base="blend", evals=20, seed=3, jobs=2)
    assert r["start"] == "blend" and r["evaluations"] == 20
    assert r["best_total"] <= r["start_total"] and r["best_total"] <= min(r["builtin_totals"].values())
    assert r["best_sizes"] == [len(ari.compress(f, r["best"])) for f in files]
    assert r["start_sizes"] == [len(ari.compress(f, "blend")) for f in files]
    assert ari.tune(files, base="blend", evals=20, seed=3, jobs=1) == r


def test_tune_model(kjv, tmp_path):
    path = tmp_path / "part"
    path.write_bytes(kjv[:40000])
    r = ari.tune([path], base="mtf", evals=6)
    assert r["best"].startswith("mtf") and r["evaluations"] <= 6
    # A family's coded bytes; its file adds the 4-byte length.
    assert r["best_sizes"] == [len(ari.compress(kjv[:40000], r["best"])) - 4]
    assert r["best_total"] <= r["start_total"]


@pytest.mark.parametrize("args", [dict(base="bogus"), dict(base="mtf", seed=2), dict(evals=0)])
def test_tune_refuses(args):
    with pytest.raises(ari.SettingsError):
        ari.tune([b"abc"], **args)


def test_tune_needs_files():
    with pytest.raises(ValueError):
        ari.tune([])

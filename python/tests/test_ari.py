import array
import subprocess

import numpy as np
import pytest

import ari
from conftest import EDGE_INPUTS

SETTINGS = ["adaptive", "blend", "order1", "order0", "adaptive,rate=1500,increment=24", "seed:blend,increment=128",
            "mtf", "cm"]


@pytest.mark.parametrize("settings", SETTINGS)
@pytest.mark.parametrize("name", EDGE_INPUTS)
def test_round_trip(name, settings):
    data = EDGE_INPUTS[name]
    assert ari.decompress(ari.compress(data, settings), settings) == data


@pytest.mark.parametrize("variant", ["adaptive", "blend", "order1", "order0"])
def test_files_are_the_programs_bytes(variant, kjv, bin_dir, tmp_path):
    (tmp_path / "book1bwt").write_bytes(kjv)
    subprocess.run([bin_dir / f"ari_{variant}"], cwd=tmp_path, check=True)
    assert ari.compress(kjv, variant) == (tmp_path / "book1bwt.ari").read_bytes()


def test_model_files_are_arilabs(kjv, bin_dir, tmp_path):
    src = tmp_path / "in"
    src.write_bytes(kjv[:100000])
    for model in ["mtf", "seed:blend,increment=128"]:
        out = tmp_path / "out"
        subprocess.run([bin_dir / "arilab", "-q", "compress", "--model", model, "-o", out, src], check=True)
        assert ari.compress(kjv[:100000], model) == out.read_bytes()
        out.unlink()


def test_seed_model_strings_write_ari_files(kjv):
    assert ari.compress(kjv[:5000], "seed:adaptive") == ari.compress(kjv[:5000], "adaptive")


def buffer_kinds(data: bytes):
    padded = b"xx" + data + b"yy"
    return {
        "bytes": data,
        "bytearray": bytearray(data),
        "memoryview slice": memoryview(padded)[2:-2],
        "numpy uint8": np.frombuffer(data, dtype=np.uint8),
        "array": array.array("B", data),
    } | ({"numpy uint32": np.frombuffer(data, dtype=np.uint32)} if len(data) % 4 == 0 else {})


def test_every_buffer_kind_codes_alike(kjv):
    data = kjv[:4096]
    expected = ari.compress(data)
    for kind, buf in buffer_kinds(data).items():
        assert ari.compress(buf) == expected, kind
        assert ari.decompress(buffer_kinds(expected).get(kind, expected)) == data, kind
        assert ari.bwt(buf) == ari.bwt(data), kind


def test_buffers_refused():
    with pytest.raises(TypeError):
        ari.compress("text is not bytes")
    with pytest.raises((BufferError, ValueError)):  # numpy says ValueError
        ari.compress(np.arange(100, dtype=np.uint8)[::2])


@pytest.mark.parametrize("text", ["", "bogus", "adaptive,rate=99999", "adaptive,rate", "mtf:nosuch=1", "cm:order2=9",
                                  "seed:nosuch", "adaptive,adaptive=1,adaptive=0"])
def test_settings_errors(text):
    with pytest.raises(ari.SettingsError):
        ari.compress(b"abc", text)
    with pytest.raises(ari.SettingsError):
        ari.decompress(b"\x00\x00\x00\x00", text)
    assert issubclass(ari.SettingsError, ValueError)


@pytest.mark.parametrize("settings", ["adaptive", "order0", "mtf", "cm"])
def test_damage_is_reported(settings, kjv):
    good = ari.compress(kjv[:20000], settings)
    for damaged in [good[:3], good[:-1], good + b"\x00", good[:4]]:
        with pytest.raises(ari.DamagedError):
            ari.decompress(damaged, settings)


def test_wrong_settings_show_as_damage(kjv):
    with pytest.raises(ari.DamagedError):
        ari.decompress(ari.compress(kjv[:20000], "adaptive"), "order0")


@pytest.mark.parametrize("name", EDGE_INPUTS)
def test_bwt_round_trip(name):
    data = EDGE_INPUTS[name]
    transformed, index = ari.bwt(data)
    assert len(transformed) == len(data) and sorted(transformed) == sorted(data)
    assert index == 0 if not data else 1 <= index <= len(data)
    assert ari.unbwt(transformed, index) == data


def test_bwt_of_the_text_is_the_corpus_file(kjv):
    text = ari.unbwt(kjv, 5932)
    assert ari.bwt(text) == (kjv, 5932)


@pytest.mark.parametrize("index", [-1, 0, 7, 1 << 40])
def test_unbwt_refuses_impossible_indexes(index):
    with pytest.raises(ari.DamagedError):
        ari.unbwt(b"annbaa", index)

import io
import subprocess

import pytest

import ari
from ari import arz
from conftest import EDGE_INPUTS

# Small blocks, so that every file here spans many of them.
SMALL = dict(model="seed:adaptive", block_size=4096)


@pytest.mark.parametrize("name", EDGE_INPUTS)
def test_round_trip(name):
    data = EDGE_INPUTS[name]
    assert arz.decompress(arz.compress(data)) == data
    assert arz.decompress(arz.compress(data, **SMALL), threads=3) == data


def test_threads_do_not_change_the_frame(kjv):
    one = arz.compress(kjv, **SMALL)
    assert arz.compress(kjv, threads=4, **SMALL) == one
    assert arz.compress(kjv, threads=0, **SMALL) == one


def test_frames_are_the_tools(kjv, bin_dir, tmp_path):
    src = tmp_path / "kjv"
    src.write_bytes(kjv)
    subprocess.run([bin_dir / "arz", "-q", src], check=True)
    assert arz.compress(kjv) == (tmp_path / "kjv.arz").read_bytes()
    (tmp_path / "ours.arz").write_bytes(arz.compress(kjv[:100000], **SMALL))
    restored = subprocess.run([bin_dir / "arz", "-dc", tmp_path / "ours.arz"], check=True, capture_output=True)
    assert restored.stdout == kjv[:100000]


@pytest.mark.parametrize("options", [dict(level=0), dict(level=10), dict(model="bogus"), dict(model="adaptive,rate=0"),
                                     dict(block_size=0), dict(block_size=(1 << 30) + 1)])
def test_options_refused(options):
    with pytest.raises(ari.SettingsError):
        arz.compress(b"abc", **options)
    with pytest.raises(ari.SettingsError):
        arz.open(io.BytesIO(), "wb", **options)


def test_damage_is_reported(kjv):
    good = arz.compress(kjv[:50000], **SMALL)
    flipped = bytearray(good)
    flipped[len(good) // 2] ^= 0x10
    for damaged in [good[:-1], good[:10], good + b"\x00", bytes(flipped), b"not a frame"]:
        with pytest.raises(ari.DamagedError):
            arz.decompress(damaged)
        with pytest.raises(ari.DamagedError):
            arz.open(io.BytesIO(damaged)).read()


def test_writer_codes_any_pieces_as_one_frame(kjv, tmp_path):
    path = tmp_path / "f.arz"
    with arz.open(path, "wb", threads=3, **SMALL) as f:
        at = 0
        for size in [0, 1, 4095, 4097, 100000, 1 << 20]:
            assert f.write(memoryview(kjv)[at:at + size]) == min(size, len(kjv) - at)
            at += size
        assert f.tell() == len(kjv)
    assert path.read_bytes() == arz.compress(kjv, **SMALL)


def test_reader_in_small_pieces(kjv):
    f = arz.open(io.BytesIO(arz.compress(kjv, **SMALL)), threads=4)
    pieces = []
    while piece := f.read(1000):
        pieces.append(piece)
    assert b"".join(pieces) == kjv
    assert f.read() == b""


def test_append_mode_adds_a_frame(tmp_path):
    path = tmp_path / "log.arz"
    with arz.open(path, "w") as f:
        f.write(b"first\n")
    with arz.open(path, "a") as f:
        f.write(b"second\n")
    with arz.open(path) as f:
        assert f.read() == b"first\nsecond\n"
    assert arz.decompress(path.read_bytes()) == b"first\nsecond\n"


def test_exclusive_mode(tmp_path):
    path = tmp_path / "x.arz"
    with arz.open(path, "xb") as f:
        f.write(b"once")
    with pytest.raises(FileExistsError):
        arz.open(path, "xb")


def test_text_modes(tmp_path):
    path = tmp_path / "t.arz"
    lines = ["plain\n", "ünïcode ✓\n", "crlf\r\n"]
    with arz.open(path, "wt", encoding="utf-8", newline="") as f:
        f.writelines(lines)
    with arz.open(path, "rt", encoding="utf-8", newline="") as f:
        assert list(f) == lines
    with arz.open(path, "rt", encoding="utf-8") as f:
        assert f.read() == "plain\nünïcode ✓\ncrlf\n"


@pytest.mark.parametrize("mode, options", [("rb", dict(encoding="utf-8")), ("wb", dict(newline="")),
                                           ("rtb", {}), ("r+", {}), ("z", {})])
def test_bad_modes(mode, options, tmp_path):
    with pytest.raises(ValueError):
        arz.open(tmp_path / "never", mode, **options)


def test_seek_tell_readline(kjv):
    text = b"".join(b"line %d\n" % i for i in range(20000))
    f = arz.open(io.BytesIO(arz.compress(text, **SMALL)))
    assert f.seekable() and f.readable() and not f.writable()
    assert f.readline() == b"line 0\n"
    assert f.tell() == 7
    assert f.seek(100000) == 100000
    assert f.read(10) == text[100000:100010]
    assert f.seek(-5, io.SEEK_END) == len(text) - 5
    assert f.read() == text[-5:]
    assert f.seek(3) == 3 and f.read(4) == text[3:7]
    f.close()
    assert f.closed
    with pytest.raises(ValueError):
        f.read()


def test_damage_after_good_blocks_gives_those_first(kjv):
    good = arz.compress(kjv, **SMALL)
    cut = good[:len(good) // 2]
    f = arz.open(io.BytesIO(cut))
    got = bytearray()
    with pytest.raises(ari.DamagedError):
        while piece := f.read1(5000):
            got += piece
    assert len(got) > 4096 and kjv.startswith(got)


def test_closing_a_half_read_or_half_written_file(kjv):
    reader = arz.open(io.BytesIO(arz.compress(kjv, **SMALL)), threads=4)
    reader.read(10)
    reader.close()
    sink = io.BytesIO()
    writer = arz.open(sink, "wb", threads=4, **SMALL)
    writer.write(kjv)
    del writer  # dropped without close: collected, it finishes the frame as gzip's files do
    assert arz.decompress(sink.getvalue()) == kjv
    coder = ari._ari.FrameWriter(threads=4, **SMALL)
    coder.write(kjv)
    del coder  # never finished: its thread stops without waiting for anyone


def test_streams_through_the_tools_pipes(kjv, bin_dir, tmp_path):
    src = tmp_path / "kjv"
    src.write_bytes(kjv)
    with subprocess.Popen([bin_dir / "arz", "-q", "-c", "-B", "64K", src], stdout=subprocess.PIPE) as coder:
        with arz.open(coder.stdout, threads=2) as f:
            assert not f.seekable()
            assert f.read() == kjv
    with subprocess.Popen([bin_dir / "arz", "-q", "-dc"], stdin=subprocess.PIPE, stdout=subprocess.PIPE) as decoder:
        with arz.open(decoder.stdin, "wb", **SMALL) as f:
            f.write(kjv[:100000])  # its frame fits in the pipe, so nothing waits on the output
        decoder.stdin.close()
        assert decoder.stdout.read() == kjv[:100000]
    assert coder.returncode == 0 and decoder.returncode == 0

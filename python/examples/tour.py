"""A tour of the ari package, cell by cell (# %% cells open as a notebook
in editors that read them). Run it as a script:

    python3 python/examples/tour.py [BLOCK_SORTED_FILE]

The file defaults to tests/data/kjv768bwt, the King James text block-sorted.
"""

# %% The data: a block-sorted text, and the text it came from.
import io
import pathlib
import sys
import tempfile

import numpy as np

import ari

path = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                    pathlib.Path(__file__).resolve().parents[2] / "tests" / "data" / "kjv768bwt")
sorted_text = path.read_bytes()
text = ari.unbwt(sorted_text, 5932) if path.name == "kjv768bwt" else None
print(f"{path.name}: {len(sorted_text):,} bytes")

# %% The four built-in settings, a settings string and two model families.
for settings in ["adaptive", "blend", "order1", "order0", "adaptive,rate=1500", "mtf", "cm"]:
    packed = ari.compress(sorted_text, settings)
    assert ari.decompress(packed, settings) == sorted_text
    print(f"{settings:>20}: {len(packed):>7,} bytes, {8 * len(packed) / len(sorted_text):.4f} bits/byte")

# %% The block sort: the text's transform is the file.
if text is not None:
    transformed, index = ari.bwt(text)
    assert (transformed, index) == (sorted_text, 5932)
    print("bwt(text) is the file, primary index", index)

# %% Where the adaptive weight helps: bits per byte by context.
t = ari.trace(sorted_text, "adaptive")
fixed = ari.trace(sorted_text, "blend")
print(f"ideal {t.ideal_bits / 8:,.0f} bytes, coder {t.coder_bits / 8:,.0f} bytes, weight from "
      f"{t.weight.min():.2f} to {t.weight.max():.2f}")
gain = np.bincount(t.context, weights=fixed.bits - t.bits, minlength=256)
for byte in np.argsort(gain)[::-1][:3]:
    print(f"  context {bytes([byte])!r}: adaptive saves {gain[byte] / 8:,.0f} bytes over blend")

# %% A short settings search on a slice of the file.
result = ari.tune([sorted_text[:100000]], base="adaptive", evals=30, seed=1)
print(f"tune: {result['best']} codes the slice in {result['best_total']:,} bytes "
      f"(adaptive: {result['start_total']:,})")

# %% arz frames: in memory, and as a text file written and read line by line.
frame = ari.arz.compress(sorted_text, threads=4)
assert ari.arz.decompress(frame) == sorted_text
print(f"arz: {len(frame):,} bytes")
with tempfile.TemporaryDirectory() as tmp:
    log = pathlib.Path(tmp) / "log.txt.arz"
    with ari.arz.open(log, "wt", encoding="utf-8") as f:
        for i in range(1000):
            print(f"event {i}: ok", file=f)
    with ari.arz.open(log, "rt", encoding="utf-8") as f:
        lines = f.readlines()
    assert lines[-1] == "event 999: ok\n"
    print(f"log: {len(lines)} lines in {log.stat().st_size:,} bytes")

# %% Damage is an exception, never wrong bytes.
try:
    ari.arz.decompress(frame[:-1])
except ari.DamagedError as e:
    print("truncated frame:", e)

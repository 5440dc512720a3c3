"""arilab compare as a call: every coder on every file, beside the peers."""

from __future__ import annotations

import json
import os
from typing import Iterable, Optional, Sequence, Tuple

from . import _ari

DEFAULT_PEERS: str = _ari.COMPARE_DEFAULT_PEERS


def compare(
    files: Iterable[object],
    *,
    bwt: bool = False,
    variants: Optional[str] = None,
    peers: Optional[str] = None,
    models: Sequence[str] = (),
    min_time: float = 1.0,
    runs: int = 5,
    jobs: int = 1,
    all_runs: bool = False,
    shard: Optional[Tuple[int, int]] = None,
    document: bool = False,
    dataframe: bool = False,
):
    """Run `arilab compare` over `files` (paths of files or directories) and
    return its rows: dicts with the keys of compare's json rows ("kind",
    "file", "codec", "level", "library", "input_bytes", "coded_bytes",
    "bits_per_byte", "compress_MB_per_s", ...), per file its coders' rows and
    static-model rows, then totals when there are two files or more.

    The options are arilab compare's: `bwt` (--bwt) block-sorts first;
    `variants` a settings list or "none" (default: the four built-ins);
    `peers` a peer list or "none" (default DEFAULT_PEERS); `models` model
    strings, rows after the variants; each direction is timed for at least
    `min_time` seconds and `runs` runs; `jobs` rows timed at once. Sizes do
    not depend on any of the timing options. `shard` (i, n) measures only
    shard i of n of the file list, as --shard i/n does.

    `document=True` returns the whole json document (provenance, columns,
    rows) as a dict; `dataframe=True` the rows as a pandas DataFrame (needs
    pandas). Raises SettingsError for a bad list or model string and
    OSError for a file that cannot be read.
    """
    inputs = [os.fspath(f) for f in files]
    doc = json.loads(
        _ari.compare(inputs, bwt, variants, peers, list(models), float(min_time), runs, jobs, all_runs, shard)
    )
    return shaped(doc, document, dataframe)


def shaped(doc: dict, document: bool, dataframe: bool):
    """The document, its rows, or its rows as a DataFrame."""
    if document and dataframe:
        raise ValueError("ask for the document or a DataFrame, not both")
    if document:
        return doc
    if dataframe:
        import pandas

        return pandas.DataFrame(doc["rows"], columns=doc["columns"])
    return doc["rows"]

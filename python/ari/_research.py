"""Traces and settings searches: where each model wins on a file, and which
settings suit a set of files."""

from __future__ import annotations

import os
from dataclasses import dataclass
from typing import Iterable, Optional

import numpy as np

from . import _ari


@dataclass(frozen=True)
class Trace:
    """One model over one buffer, byte by byte.

    bits: float64, each byte's ideal code length in bits under the model
    (log2 of the total over the byte's frequency for the seed family; the
    family's own code lengths for the others). Their sum is ideal_bits.
    weight: float64, the blend weight each byte was coded with as a fraction
    of the order-1 row's (0: the order-0 table alone, 1: the row alone),
    constant for fixed-weight settings; empty for the other families.
    context: uint8, each position's context byte when the buffer is
    block-sorted: the sorted first column (see research/trace.hpp).
    coder_bits, shifts: what the range coder really spent, and its
    normalisation shifts (the coded stream is shifts + 5 bytes); None for
    families other than seed.
    """

    model: str
    bits: np.ndarray
    weight: np.ndarray
    context: np.ndarray
    ideal_bits: float
    coder_bits: Optional[float]
    shifts: Optional[int]


def trace(data, settings: str = "adaptive") -> Trace:
    """Trace `settings` (a settings string or a model string) over `data`.

    Holds about 40 bytes per input byte while it runs.

        >>> t = trace(bytes(range(256)) * 4, "adaptive")
        >>> t.bits.shape, t.weight.shape, t.context.shape
        ((1024,), (1024,), (1024,))
    """
    return Trace(**_ari.trace(data, settings))


def tune(
    files: Iterable[object],
    base: str = "adaptive",
    evals: int = 200,
    seed: Optional[int] = None,
    jobs: int = 0,
) -> dict:
    """Search the settings that minimise the total coded size of `files`
    (paths or bytes-like objects).

    With a settings string as `base`, the search over the codec's whole
    settings space of arilab tune (random starts drawn from `seed`, default
    1); with a model string ("mtf", "cm:order2=1"), the pattern search over
    the family's declared parameters of arilab tune --model, which takes no
    seed. At most `evals` evaluations, the start's included, on `jobs`
    threads (0: every core). The result does not depend on `jobs`.

    Returns a dict: best and start (strings that compress takes),
    best_total and start_total (bytes over all files), best_sizes and
    start_sizes (per file: ari file sizes for settings, the family's coded
    bytes for a model string, which compress's file prefixes with a 4-byte
    length), evaluations; for settings also builtin_totals (each built-in's
    total) and stop (why it ended).
    """
    buffers = []
    for f in files:
        if isinstance(f, (str, os.PathLike)):
            with open(f, "rb") as data:
                buffers.append(data.read())
        else:
            buffers.append(f)
    return _ari.tune(buffers, base, evals, seed, jobs)

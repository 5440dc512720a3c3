"""Inputs given as paths or as bytes-like objects."""

from __future__ import annotations

import os
from typing import Iterable, Union

Input = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]


def is_path(item: object) -> bool:
    return isinstance(item, (str, os.PathLike))


def load(items: Iterable[object]) -> list:
    """Each path's contents, and each buffer as it is (not copied)."""
    out = []
    for item in items:
        if is_path(item):
            with open(item, "rb") as f:
                out.append(f.read())
        else:
            out.append(item)
    return out

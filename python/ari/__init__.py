"""ari: an exact order-0/order-1 mixing range coder, its model families,
the block sort, arz frames, traces and settings searches.

Every function that codes takes any bytes-like object (bytes, bytearray,
memoryview, array, a C-contiguous numpy array) without copying it, and
releases the GIL while it codes, so Python threads code in parallel.

    >>> import ari
    >>> packed = ari.compress(b"abracadabra" * 100, "adaptive")
    >>> ari.decompress(packed, "adaptive") == b"abracadabra" * 100
    True
"""

from ._ari import DamagedError, SettingsError, bwt, compress, decompress, unbwt
from ._compare import compare
from ._research import Trace, trace, tune
from . import arz, corpus

__all__ = [
    "DamagedError",
    "SettingsError",
    "Trace",
    "arz",
    "bwt",
    "compare",
    "compress",
    "corpus",
    "decompress",
    "trace",
    "tune",
    "unbwt",
]
__version__ = "0.1.0"

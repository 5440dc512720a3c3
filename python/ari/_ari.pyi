"""The extension: the C++ libraries under the ari package."""

import enum
from typing import Any, Optional, Sequence, Tuple, Union

import array
import mmap

import numpy

# Anything with the buffer protocol; these are the usual ones.
_Buffer = Union[bytes, bytearray, memoryview, array.array, mmap.mmap, numpy.ndarray]

class SettingsError(ValueError): ...
class DamagedError(ValueError): ...

ARZ_DEFAULT_LEVEL: int
ARZ_MIN_LEVEL: int
ARZ_MAX_LEVEL: int

def compress(data: _Buffer, settings: str = "adaptive") -> bytes: ...
def decompress(data: _Buffer, settings: str = "adaptive") -> bytes: ...
def bwt(data: _Buffer) -> Tuple[bytes, int]: ...
def unbwt(data: _Buffer, index: int) -> bytes: ...
def arz_compress(
    data: _Buffer,
    level: int = ...,
    model: Optional[str] = None,
    block_size: Optional[int] = None,
    threads: int = 1,
) -> bytes: ...
def arz_decompress(data: _Buffer, threads: int = 1, memory_limit: int = 0) -> bytes: ...
def trace(data: _Buffer, settings: str = "adaptive") -> dict[str, Any]: ...
def tune(
    buffers: Sequence[_Buffer],
    base: str = "adaptive",
    evals: int = 200,
    seed: Optional[int] = None,
    jobs: int = 0,
) -> dict[str, Any]: ...

class FrameWriter:
    def __init__(
        self,
        level: int = ...,
        model: Optional[str] = None,
        block_size: Optional[int] = None,
        threads: int = 1,
    ) -> None: ...
    def write(self, data: _Buffer) -> None: ...
    def take(self) -> bytes: ...
    def finish(self) -> bytes: ...

class FrameReader:
    class Event(enum.Enum):
        OUTPUT: int
        WANTS_INPUT: int
        FINISHED: int
    def __init__(self, threads: int = 1, memory_limit: int = 0) -> None: ...
    def wait(self) -> "FrameReader.Event": ...
    def feed(self, data: _Buffer) -> None: ...
    def end_input(self) -> None: ...
    def readinto(self, buffer: Union[bytearray, memoryview]) -> int: ...
    def check(self) -> None: ...

COMPARE_DEFAULT_PEERS: str

def compare(
    inputs: Sequence[str],
    block_sort: bool = False,
    variants: Optional[str] = None,
    peers: Optional[str] = None,
    models: Sequence[str] = ...,
    min_seconds: float = 1.0,
    min_runs: int = 5,
    jobs: int = 1,
    all_runs: bool = False,
    shard: Optional[Tuple[int, int]] = None,
) -> str: ...
def list_inputs(operands: Sequence[str]) -> list[str]: ...
def merge_compare_documents(documents: Sequence[str]) -> Tuple[str, list[str]]: ...
def _cpp_compress_seconds(data: _Buffer, settings: str, repeats: int) -> float: ...

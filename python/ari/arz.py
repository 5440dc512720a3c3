"""arz frames: checksummed, block-parallel compression, in memory or as
file objects in the manner of gzip, bz2 and lzma.

    >>> from ari import arz
    >>> arz.decompress(arz.compress(b"hello " * 1000, level=6)) == b"hello " * 1000
    True

A frame is what the arz tool writes: `arz -dc` restores anything written
here, and anything arz writes decodes here. Frames written one after
another (a file opened in "ab" mode, or `cat a.arz b.arz`) decode as the
concatenation of their contents.
"""

from __future__ import annotations

import builtins
import io
import os
import threading
from typing import Optional, Union

from . import _ari

DEFAULT_LEVEL: int = _ari.ARZ_DEFAULT_LEVEL
MIN_LEVEL: int = _ari.ARZ_MIN_LEVEL
MAX_LEVEL: int = _ari.ARZ_MAX_LEVEL

# Coded bytes read from the file at a time while decoding.
_READ_CHUNK = 1 << 17


def compress(
    data,
    level: int = DEFAULT_LEVEL,
    *,
    model: Optional[str] = None,
    block_size: Optional[int] = None,
    threads: int = 1,
) -> bytes:
    """One arz frame holding `data` (any bytes-like object).

    `level` (MIN_LEVEL..MAX_LEVEL) chooses the model, block size and effort;
    `model`, a model string as arz --model takes it, replaces the level's
    choice, and `block_size` the block size (bytes, 1..2^30). `threads`
    blocks are coded at once (0: one per hardware thread); the bytes do not
    depend on it. Raises SettingsError for a level, model or block size
    that cannot be used.
    """
    return _ari.arz_compress(data, level, model, block_size, threads)


def decompress(data, *, threads: int = 1, memory_limit: int = 0) -> bytes:
    """The contents of one or more arz frames, every checksum checked.

    Raises DamagedError for damaged or truncated frames and for bytes after
    the last; MemoryError when `memory_limit` (bytes, 0: none) cannot be met.
    """
    return _ari.arz_decompress(data, threads, memory_limit)


class _FrameReader(io.RawIOBase):
    """The decoded bytes of the frames in a binary file object, decoded on
    the extension's own thread as the file is read. Seeking backwards
    decodes again from the start, as gzip's reader does."""

    def __init__(self, fp, threads: int, memory_limit: int):
        self._fp = fp
        self._options = (threads, memory_limit)
        self._start = fp.tell() if fp.seekable() else 0
        self._restart()

    def _restart(self) -> None:
        self._decoder = _ari.FrameReader(*self._options)
        self._pos = 0
        self._eof = False
        self._size = -1

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return self._fp.seekable()

    def tell(self) -> int:
        return self._pos

    def readinto(self, b) -> int:
        with memoryview(b) as view, view.cast("B") as out:
            if len(out) == 0:
                return 0
            while True:
                n = self._decoder.readinto(out)
                if n:
                    self._pos += n
                    return n
                if self._eof:
                    return 0
                event = self._decoder.wait()
                if event == _ari.FrameReader.Event.FINISHED:
                    self._decoder.check()
                    self._eof = True
                    self._size = self._pos
                elif event == _ari.FrameReader.Event.WANTS_INPUT:
                    chunk = self._fp.read(_READ_CHUNK)
                    if chunk:
                        self._decoder.feed(chunk)
                    else:
                        self._decoder.end_input()

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        if whence == io.SEEK_SET:
            pass
        elif whence == io.SEEK_CUR:
            offset = self._pos + offset
        elif whence == io.SEEK_END:
            if self._size < 0:
                while self.read(io.DEFAULT_BUFFER_SIZE):
                    pass
            offset = self._size + offset
        else:
            raise ValueError(f"invalid whence ({whence})")
        if offset < self._pos:
            self._fp.seek(self._start)
            self._restart()
        offset -= self._pos
        while offset > 0:
            data = self.read(min(io.DEFAULT_BUFFER_SIZE, offset))
            if not data:
                break
            offset -= len(data)
        return self._pos

    def close(self) -> None:
        self._decoder = None
        super().close()


class ArzFile(io.BufferedIOBase):
    """A file object over arz frames, as gzip.GzipFile and bz2.BZ2File.

    `filename` is a path (str, bytes or os.PathLike), opened by the object
    and closed with it, or a binary file object. `mode`: "r"/"rb" reads
    every frame in the file; "w"/"wb", "x"/"xb" and "a"/"ab" write one frame
    (appended after any already there in "a"), coded as the bytes arrive
    and finished by close(). Writing takes level, model, block_size and
    threads as compress does; reading takes threads and memory_limit as
    decompress does, and raises DamagedError where the data is damaged,
    after returning the bytes before it.
    """

    def __init__(
        self,
        filename: Union[str, bytes, "os.PathLike[str]", object],
        mode: str = "rb",
        *,
        level: int = DEFAULT_LEVEL,
        model: Optional[str] = None,
        block_size: Optional[int] = None,
        threads: int = 1,
        memory_limit: int = 0,
    ):
        self._fp = None
        self._close_fp = False
        self._lock = threading.RLock()
        self._writer = None
        self._buffer = None
        if mode in ("", "r", "rb"):
            mode_code, self._reading = "rb", True
        elif mode in ("w", "wb", "x", "xb", "a", "ab"):
            mode_code, self._reading = mode[0] + "b", False
            # Checks the options before the file is created.
            self._writer = _ari.FrameWriter(level, model, block_size, threads)
        else:
            raise ValueError(f"invalid mode: {mode!r}")
        if isinstance(filename, (str, bytes, os.PathLike)):
            self._fp = builtins.open(filename, mode_code)
            self._close_fp = True
            self.name = os.fspath(filename)
        elif hasattr(filename, "read" if self._reading else "write"):
            self._fp = filename
            self.name = getattr(filename, "name", "")
        else:
            raise TypeError("filename must be a str, bytes or os.PathLike object, or a file object")
        self.mode = "rb" if self._reading else "wb"
        self._pos = 0
        if self._reading:
            self._buffer = io.BufferedReader(_FrameReader(self._fp, threads, memory_limit))

    # What an io object answers.
    @property
    def closed(self) -> bool:
        return self._fp is None

    def fileno(self) -> int:
        self._check_open()
        return self._fp.fileno()

    def readable(self) -> bool:
        self._check_open()
        return self._reading

    def writable(self) -> bool:
        self._check_open()
        return not self._reading

    def seekable(self) -> bool:
        return self.readable() and self._buffer.seekable()

    def close(self) -> None:
        with self._lock:
            if self._fp is None:
                return
            try:
                if self._reading:
                    self._buffer.close()
                else:
                    self._fp.write(self._writer.finish())
            finally:
                try:
                    if self._close_fp:
                        self._fp.close()
                finally:
                    self._fp = None
                    self._writer = None
                    self._buffer = None

    # Reading.
    def read(self, size: Optional[int] = -1) -> bytes:
        with self._lock:
            self._check_reading()
            return self._buffer.read(size)

    def read1(self, size: int = -1) -> bytes:
        with self._lock:
            self._check_reading()
            return self._buffer.read1(size)

    def readinto(self, b) -> int:
        with self._lock:
            self._check_reading()
            return self._buffer.readinto(b)

    def readline(self, size: Optional[int] = -1) -> bytes:
        with self._lock:
            self._check_reading()
            return self._buffer.readline(size)

    def peek(self, n: int = 0) -> bytes:
        with self._lock:
            self._check_reading()
            return self._buffer.peek(n)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        with self._lock:
            self._check_reading()
            return self._buffer.seek(offset, whence)

    def tell(self) -> int:
        with self._lock:
            self._check_open()
            return self._buffer.tell() if self._reading else self._pos

    # Writing.
    def write(self, data) -> int:
        with self._lock:
            self._check_open()
            if self._reading:
                raise io.UnsupportedOperation("not writable")
            with memoryview(data) as view:
                n = view.nbytes
            self._writer.write(data)
            coded = self._writer.take()
            if coded:
                self._fp.write(coded)
            self._pos += n
            return n

    def _check_open(self) -> None:
        if self._fp is None:
            raise ValueError("I/O operation on closed file")

    def _check_reading(self) -> None:
        self._check_open()
        if not self._reading:
            raise io.UnsupportedOperation("not readable")


def open(
    filename,
    mode: str = "rb",
    *,
    level: int = DEFAULT_LEVEL,
    model: Optional[str] = None,
    block_size: Optional[int] = None,
    threads: int = 1,
    memory_limit: int = 0,
    encoding: Optional[str] = None,
    errors: Optional[str] = None,
    newline: Optional[str] = None,
):
    """Open arz frames as a binary or text file, as gzip.open does.

    `mode`: "r", "rb", "w", "wb", "x", "xb", "a", "ab" for an ArzFile;
    "rt", "wt", "xt", "at" for an io.TextIOWrapper over one, with
    `encoding`, `errors` and `newline`. The other options are ArzFile's.

        >>> import tempfile, os
        >>> path = os.path.join(tempfile.mkdtemp(), "notes.txt.arz")
        >>> with open(path, "wt", encoding="utf-8") as f:
        ...     _ = f.write("first line\\nsecond line\\n")
        >>> with open(path, "rt", encoding="utf-8") as f:
        ...     f.readlines()
        ['first line\\n', 'second line\\n']
    """
    if "t" in mode:
        if "b" in mode:
            raise ValueError(f"invalid mode: {mode!r}")
    else:
        if encoding is not None:
            raise ValueError("argument 'encoding' not supported in binary mode")
        if errors is not None:
            raise ValueError("argument 'errors' not supported in binary mode")
        if newline is not None:
            raise ValueError("argument 'newline' not supported in binary mode")
    binary = ArzFile(
        filename,
        mode.replace("t", ""),
        level=level,
        model=model,
        block_size=block_size,
        threads=threads,
        memory_limit=memory_limit,
    )
    if "t" in mode:
        return io.TextIOWrapper(binary, io.text_encoding(encoding), errors, newline)
    return binary

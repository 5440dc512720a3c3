import os
import pathlib
import random

import pytest

DATA = pathlib.Path(os.environ.get("ARI_TEST_DATA", pathlib.Path(__file__).resolve().parents[2] / "tests" / "data"))


@pytest.fixture(scope="session")
def kjv() -> bytes:
    """The block-sorted King James text, 768,771 bytes."""
    return (DATA / "kjv768bwt").read_bytes()


@pytest.fixture(scope="session")
def bin_dir() -> pathlib.Path:
    """The build's programs (ari_adaptive, arz, arilab), when the build runs the tests."""
    if "ARI_BIN_DIR" not in os.environ:
        pytest.skip("ARI_BIN_DIR not set: run from CTest to check against the programs")
    return pathlib.Path(os.environ["ARI_BIN_DIR"])


def random_bytes(n: int, seed: int = 7) -> bytes:
    return random.Random(seed).randbytes(n)


# Inputs at the edges: nothing, one byte, one value repeated (the longest
# runs), every value once, and bytes with no structure.
EDGE_INPUTS = {
    "empty": b"",
    "one": b"\x00",
    "run": b"\xff" * 70000,
    "all-values": bytes(range(256)),
    "random": random_bytes(50000),
}

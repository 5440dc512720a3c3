from concurrent.futures import ThreadPoolExecutor

import ari
from ari import arz


def test_threads_code_at_once_as_one_thread_does(kjv):
    pieces = [kjv[i * 90000:(i + 1) * 90000] for i in range(8)]
    settings = ["adaptive", "order0", "mtf", "cm"] * 2
    alone = [ari.compress(p, s) for p, s in zip(pieces, settings)]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(ari.compress, pieces, settings))
        restored = list(pool.map(ari.decompress, together, settings))
        frames = list(pool.map(lambda p: arz.decompress(arz.compress(p, threads=2)), pieces))
    assert together == alone
    assert restored == pieces
    assert frames == pieces

import os
import pathlib
import subprocess
import sys

import ari
from conftest import DATA

EXAMPLES = pathlib.Path(__file__).resolve().parents[1] / "examples"


def test_tour_runs(tmp_path):
    # The package this test imported, wherever it was found.
    env = os.environ | {"PYTHONPATH": str(pathlib.Path(ari.__file__).resolve().parents[1])}
    done = subprocess.run([sys.executable, EXAMPLES / "tour.py", DATA / "kjv768bwt"], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "bwt(text) is the file" in done.stdout and "truncated frame:" in done.stdout

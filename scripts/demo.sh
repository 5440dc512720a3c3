#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what is missing, builds,
# and runs the four programs on FILE (default: the bundled kjv768bwt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
bash scripts/roundtrip.sh "${1:-tests/data/kjv768bwt}"

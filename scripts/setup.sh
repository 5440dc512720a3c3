#!/usr/bin/env bash
# Installs the Debian packages that the given purposes need (only those that
# are missing), then configures and builds into ./build (or $BUILD_DIR).
#
#   scripts/setup.sh [PURPOSE...]     PURPOSE: demo, test (the default),
#                                     sanitize, fuzz, bench, docs, python;
#                                     several add up
#
# demo: what scripts/demo.sh runs (the four programs and arilab, the King
# James text); test: the whole test suite (scripts/test.sh); sanitize: the
# suite under AddressSanitizer and UndefinedBehaviorSanitizer with clang
# (scripts/sanitize.sh); fuzz: the libFuzzer targets (scripts/fuzz.sh,
# which configures its own build, so nothing is built here); bench: the
# benchmarks and their scripts (bench/, scripts/soak.sh,
# scripts/arz_soak.sh); docs: arilab and the SVG renderer that
# scripts/docs_pictures.sh draws docs/ with; python: the Python package
# (python/, docs/python.md), its tests and its Dask runs, which the test
# suite includes too. With SETUP_ONLY=1 nothing is built.
set -euo pipefail
cd "$(dirname "$0")/.."

# The package groups, one package a line.
build=(
  cmake
  g++
  make
  pkg-config
)
lab=(          # arilab
  libdivsufsort-dev
  libcli11-dev
  libfmt-dev
  nlohmann-json3-dev
  libbz2-dev   # compare's peer compressors, through their libraries
  libbzip3-dev
  liblzma-dev
  libzstd-dev
  libbrotli-dev
  zlib1g-dev
  libtbb-dev   # oneTBB: compare's, trace's and tune's threads
)
arz=(          # arz: the block sort, checksums and the parallel pipeline; its command line
  libdivsufsort-dev
  libxxhash-dev
  libtbb-dev
  libcli11-dev
)
kjv=(          # the King James text that the demo and one test block-sort
  bible-kjv
  bible-kjv-text
)
tests=(
  googletest
  libgtest-dev
  help2man     # arilab's man page, installed and checked by the install test
  bzip2        # the tools compare's peers are checked against
  bzip3
  xz-utils
  zstd
  brotli
  gzip
  librsvg2-bin # rsvg-convert: compare --plot to PNG
  parallel     # GNU parallel: the corpus recipe test (docs/corpus-runs.md)
)
python=(       # the Python package: its extension, tests, Dask runs and DataFrames
  python3-dev
  python3-pybind11
  pybind11-dev
  python3-numpy
  python3-pytest
  python3-distributed
  python3-pandas
  python3-setuptools
  python3-wheel
  python3-venv
)
sanitizer=(
  clang
  libclang-rt-14-dev
)
docs=(
  librsvg2-bin # rsvg-convert: the PNG renderings in docs/
)
bench=(
  libbenchmark-dev
  valgrind     # callgrind counts in bench/compare_programs.sh
  time         # /usr/bin/time: peak memory in bench/ and scripts/soak.sh
  linux-source # bench/arz_bench.sh's corpus, and the compressors it sets arz beside
  lbzip2
  pbzip2
  plzip
  bzip3
  xz-utils
  zstd
)

# The groups of each purpose, and its configure options.
purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(test)
packages=() options=() build_tree=0
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    demo) packages+=("${build[@]}" "${lab[@]}" "${arz[@]}" "${kjv[@]}"); build_tree=1 ;;
    test) packages+=("${build[@]}" "${lab[@]}" "${arz[@]}" "${kjv[@]}" "${tests[@]}" "${python[@]}")
          options+=(-DARI_BUILD_TESTS=ON); build_tree=1 ;;
    sanitize) packages+=("${build[@]}" "${lab[@]}" "${arz[@]}" "${kjv[@]}" "${tests[@]}" "${sanitizer[@]}")
              options+=(-DARI_BUILD_TESTS=ON); build_tree=1 ;;
    fuzz) packages+=("${build[@]}" "${arz[@]}" "${sanitizer[@]}") ;;
    bench) packages+=("${build[@]}" "${lab[@]}" "${arz[@]}" "${kjv[@]}" "${bench[@]}"); build_tree=1 ;;
    docs) packages+=("${build[@]}" "${lab[@]}" "${docs[@]}"); build_tree=1 ;;
    python) packages+=("${build[@]}" "${lab[@]}" "${arz[@]}" "${python[@]}"); options+=(-DARI_BUILD_PYTHON=ON); build_tree=1 ;;
    *) echo "setup.sh: unknown purpose '$purpose' (demo, test, sanitize, fuzz, bench, docs, python)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

[ "$build_tree" -eq 1 ] && [ "${SETUP_ONLY:-0}" != 1 ] || exit 0
build_dir=${BUILD_DIR:-build}
# A build tree made for the demo or the Python package alone has no tests,
# since GoogleTest may be missing; one that has them keeps them.
if [[ " ${options[*]} " != *" -DARI_BUILD_TESTS=ON "* ]] && [ ! -f "$build_dir/CMakeCache.txt" ]; then
  options+=(-DARI_BUILD_TESTS=OFF)
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

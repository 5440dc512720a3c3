#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (-DARI_SANITIZE=ON, asserts on) into ./build-sanitize (or $BUILD_DIR), with
# clang and clang++ unless CC and CXX say otherwise. The programs the tests run are built the
# same way. A sanitizer report ends its process with status 86, which no test
# mistakes for the programs' statuses 1 and 2.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-sanitize}
CC=${CC:-clang} CXX=${CXX:-clang++} BUILD_DIR="$build_dir" CMAKE_ARGS="${CMAKE_ARGS:-} -DARI_SANITIZE=ON" \
  bash scripts/setup.sh sanitize
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=86:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-exitcode=86:print_stacktrace=1}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

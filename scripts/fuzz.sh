#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++, -DARI_FUZZ=ON) into ./build-fuzz (or
# $BUILD_DIR) and runs each for SECONDS (default 60), side by side, starting
# from the committed seeds and regression files. Fails on a crash, a failed
# check, a sanitizer report or an input slower than 20 s. New inputs and
# crash reproducers land in BUILD_DIR/fuzz-out/. Installs clang first
# (scripts/setup.sh fuzz); without its fuzzer runtime it says so and exits
# 0, except under CI=true. Builds the codec and the targets alone.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${BUILD_DIR:-build-fuzz}
targets=(decode round_trip model frame families)

bash scripts/setup.sh fuzz

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  > "$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz.sh: clang++ with libFuzzer is not available (packages clang, libclang-rt-14-dev)" >&2
  [ "${CI:-}" = true ] && exit 1
  echo "fuzz.sh: SKIPPED" >&2
  exit 0
fi

set -e
# The codec, arz (for the frame target) and the fuzz targets alone.
CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DARI_FUZZ=ON \
  -DARI_BUILD_TESTS=OFF -DARI_BUILD_PROGRAMS=OFF -DARI_BUILD_RESEARCH=OFF -DARI_BUILD_LAB=OFF \
  -DARI_BUILD_ARZ=ON -DARI_BUILD_MODELS=ON \
  -DARI_BUILD_BENCH=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
set +e

out=$build_dir/fuzz-out
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/$t"
  "$build_dir/bin/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$out/$t-" \
    "$out/$t" "fuzz/corpus/$t" "fuzz/regression/$t" >"$out/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log")
    echo "fuzz_$t: ${runs:-?} runs in ${seconds} s, no failure"
  else
    failed=1
    echo "fuzz_$t: FAILED (log: $out/$t.log)"
    grep -E 'check failed|ERROR:|runtime error|SUMMARY|Test unit written' "$out/$t.log"
  fi
done
exit $failed

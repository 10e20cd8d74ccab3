#!/usr/bin/env bash
# Source coverage of the export walk by the fuzz corpus: builds the export
# reader's fuzz target with clang's coverage instrumentation, replays every
# input of the corpus the last fuzz run left in build/fuzz plus the seeds in
# the repo, and prints the line and branch figures of export_reader.cpp and
# the lines that no input reaches. A figure to read, not a test: run it by
# hand after scripts/test.sh (or scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
OUT=$BUILD/fuzz/coverage
SOURCE=$ROOT/runtime/library/export_reader.cpp
mkdir -p "$OUT"
clang++ -std=c++17 -O0 -g -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping \
    -I"$ROOT" "$SOURCE" "$ROOT/tests/fuzz/export_reader/export_reader_fuzz.cpp" \
    -o "$OUT/export_reader_cov"
inputs=("$ROOT/tests/fuzz/export_reader/corpus")
[ -d "$BUILD/fuzz/export_reader_fuzz.corpus" ] && inputs+=("$BUILD/fuzz/export_reader_fuzz.corpus")
LLVM_PROFILE_FILE="$OUT/replay.profraw" "$OUT/export_reader_cov" -runs=0 "${inputs[@]}" \
    >"$OUT/replay.log" 2>&1
llvm-profdata merge -sparse "$OUT/replay.profraw" -o "$OUT/replay.profdata"
echo "inputs replayed: $(find "${inputs[@]}" -type f | wc -l)"
llvm-cov report "$OUT/export_reader_cov" -instr-profile="$OUT/replay.profdata" "$SOURCE"
echo "lines of export_reader.cpp that no input reaches:"
# llvm-cov show marks an executed count of 0 as "|      0|".
llvm-cov show "$OUT/export_reader_cov" -instr-profile="$OUT/replay.profdata" "$SOURCE" |
    grep -E '^ *[0-9]+\| *0\|' || echo "  none"
echo "branches of export_reader.cpp that no input takes both ways:"
llvm-cov show "$OUT/export_reader_cov" -instr-profile="$OUT/replay.profdata" "$SOURCE" \
    -show-branches=count | grep -E 'Branch \([0-9:]+\): \[(True: 0,|.*False: 0\])' || echo "  none"

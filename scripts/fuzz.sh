#!/usr/bin/env bash
# Builds the fuzz targets of the portable code natively with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time; any finding fails the run and leaves its input in build/fuzz.
# FUZZ_SECONDS sets the time per target (60 by default).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
OUT=$BUILD/fuzz
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
mkdir -p "$OUT"

CXXFLAGS=(-std=c++17 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$ROOT")

# The export walk over arbitrary bytes taken as an image. The seeds are
# 512-byte images: one exporting AAA, BBB and CCC, one whose NumberOfNames
# claims far more names than its table holds, one without exports.
build_and_run() {
    local name=$1 seeds=$2 seconds=$3
    shift 3
    log "fuzz: building $name"
    clang++ "${CXXFLAGS[@]}" "$@" -o "$OUT/$name"
    mkdir -p "$OUT/$name.corpus"
    log "fuzz: running $name for ${seconds}s"
    # New inputs go to the first folder; the seeds in the repo are only read.
    UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$OUT/$name-" "$OUT/$name.corpus" "$seeds"
}

build_and_run export_reader_fuzz "$ROOT/tests/library/fuzz/corpus" "$SECONDS_PER_TARGET" \
    "$ROOT/runtime/library/export_reader.cpp" "$ROOT/tests/library/fuzz/export_reader_fuzz.cpp"

# The requester's text steps (filter list, default-file split, walk over a
# multi-selection) over arbitrary buffers; smaller, so a shorter run.
build_and_run req_text_fuzz "$ROOT/tests/fuzz/req_text/corpus" $(( (SECONDS_PER_TARGET + 2) / 3 )) \
    "$ROOT/runtime/requester/req_text.cpp" "$ROOT/runtime/strings/work_area.cpp" \
    "$ROOT/tests/fuzz/req_text/req_text_fuzz.cpp"

# The string functions and the work area's producers, on a work area that
# ends where its allocation ends.
build_and_run strings_fuzz "$ROOT/tests/fuzz/strings/corpus" "$SECONDS_PER_TARGET" \
    "$ROOT/runtime/strings/work_area.cpp" "$ROOT/runtime/strings/string_functions.cpp" \
    "$ROOT/tests/fuzz/strings/strings_fuzz.cpp"

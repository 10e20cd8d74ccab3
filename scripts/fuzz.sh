#!/usr/bin/env bash
# Builds the fuzz targets of the portable code natively with clang (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time; any finding fails the run and leaves its input in build/fuzz.
# FUZZ_SECONDS sets the time per target (60 by default; the shorter targets
# get a third of it); 0 skips the fuzz run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
OUT=$BUILD/fuzz
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
if [ "$SECONDS_PER_TARGET" = 0 ]; then
    log "fuzz: skipped (FUZZ_SECONDS=0)"
    exit 0
fi
mkdir -p "$OUT"

CXXFLAGS=(-std=c++17 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I"$ROOT")

# MAX_LEN, set for one call, raises the largest input from libFuzzer's 4096.
build_and_run() {
    local name=$1 seeds=$2 seconds=$3
    shift 3
    log "fuzz: building $name"
    clang++ "${CXXFLAGS[@]}" "$@" -o "$OUT/$name"
    mkdir -p "$OUT/$name.corpus"
    log "fuzz: running $name for ${seconds}s"
    # New inputs go to the first folder; the seeds in the repo are only read.
    UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -max_len="${MAX_LEN:-4096}" \
        -artifact_prefix="$OUT/$name-" "$OUT/$name.corpus" "$seeds"
}

# The export walk over arbitrary bytes taken as an image, PE32 or PE32+. The
# seeds (tests/fuzz/export_reader/corpus) are images of 512 bytes: exporting
# AAA, BBB and CCC as PE32, as PE32+ and with permuted ordinals, one whose
# NumberOfNames claims far more names than its table holds, one without
# exports; and one of two pages whose second page is locked with a name
# running into it. Inputs up to 64 KiB, so that walks cross pages.
MAX_LEN=65536 build_and_run export_reader_fuzz "$ROOT/tests/fuzz/export_reader/corpus" \
    "$SECONDS_PER_TARGET" "$ROOT/runtime/library/export_reader.cpp" \
    "$ROOT/tests/fuzz/export_reader/export_reader_fuzz.cpp"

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

# The console's placement arithmetic over arbitrary geometries (six 16-bit
# values: width, right, bottom, cursor x and y, length); tiny, so a short run.
build_and_run con_layout_fuzz "$ROOT/tests/fuzz/con_layout/corpus" $(( (SECONDS_PER_TARGET + 5) / 6 )) \
    "$ROOT/runtime/console/con_layout.cpp" "$ROOT/tests/fuzz/con_layout/con_layout_fuzz.cpp"

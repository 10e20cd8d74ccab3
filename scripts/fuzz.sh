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

CXXFLAGS=("${NATIVE_CXXFLAGS[@]}" -fsanitize=fuzzer)

# Each target ends with one line "== fuzz: result NAME ok|failed SECONDS RUNS"
# (RUNS - when its build failed), for the test command's summary; a target
# that fails does not keep the others from running, and the script's status
# is then 1.
status=0
result() { # name, ok|failed, seconds, runs
    printf '== fuzz: result %s %s %s %s\n' "$1" "$2" "$3" "$4"
    [ "$2" = ok ] || status=1
}

# MAX_LEN, set for one call, raises the largest input from libFuzzer's 4096.
build_and_run() {
    local name=$1 seeds=$2 seconds=$3 start=$SECONDS runs
    shift 3
    log "fuzz: building $name"
    if ! clang++ "${CXXFLAGS[@]}" "$@" -o "$OUT/$name"; then
        result "$name" failed $((SECONDS - start)) -
        return 0
    fi
    mkdir -p "$OUT/$name.corpus"
    log "fuzz: running $name for ${seconds}s"
    # New inputs go to the first folder; the seeds in the repo are only read.
    if UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -max_len="${MAX_LEN:-4096}" \
        -artifact_prefix="$OUT/$name-" "$OUT/$name.corpus" "$seeds" 2>"$OUT/$name.log"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$OUT/$name.log" | tail -n 1)
        cat "$OUT/$name.log" >&2
        result "$name" ok $((SECONDS - start)) "${runs:-?}"
    else
        cat "$OUT/$name.log" >&2
        result "$name" failed $((SECONDS - start)) -
    fi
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

# The layout of a file as an image, then the export and import walks over
# the block. The seeds (tests/fuzz/image_layout/corpus) are fixture DLLs as
# the linker wrote them, PE32 and PE32+, with and without imports, and an
# ARM64 copy whose sections overlap. Inputs up to 64 KiB.
MAX_LEN=65536 build_and_run image_layout_fuzz "$ROOT/tests/fuzz/image_layout/corpus" \
    $(( (SECONDS_PER_TARGET + 1) / 2 )) "$ROOT/runtime/library/image_layout.cpp" \
    "$ROOT/runtime/library/export_reader.cpp" "$ROOT/tests/fuzz/image_layout/image_layout_fuzz.cpp"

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

# The path on the tool's command line over arbitrary lines, up to the 32 K
# characters a command line holds; small, so a short run.
MAX_LEN=32768 build_and_run command_line_fuzz "$ROOT/tests/fuzz/command_line/corpus" \
    $(( (SECONDS_PER_TARGET + 5) / 6 )) "$ROOT/app/command_line.cpp" \
    "$ROOT/tests/fuzz/command_line/command_line_fuzz.cpp"

# The completion at the prompt over arbitrary texts and names, held against
# a plain model of its rule. The seeds (tests/fuzz/completion/corpus): a
# common beginning of several names, a part one name holds and one several
# hold, a name cut at the line's room, the empty text, a text with a blank,
# control bytes and bytes above 127; small, so a third of the time.
build_and_run completion_fuzz "$ROOT/tests/fuzz/completion/corpus" $(( (SECONDS_PER_TARGET + 2) / 3 )) \
    "$ROOT/app/completion.cpp" "$ROOT/tests/fuzz/completion/completion_fuzz.cpp"

# The reason row's text steps over arbitrary texts and paths; small, so a
# short run.
build_and_run reason_text_fuzz "$ROOT/tests/fuzz/reason_text/corpus" \
    $(( (SECONDS_PER_TARGET + 5) / 6 )) "$ROOT/app/reason_text.cpp" \
    "$ROOT/tests/fuzz/reason_text/reason_text_fuzz.cpp"

# A row filled in by the formatter over arbitrary rows, numbers, texts and
# work areas of 1 to 256 bytes, held against a plain model; the seeds: the
# numbers, two texts cut by a small area, marks that are no placeholders;
# small, so a short run.
build_and_run format_fuzz "$ROOT/tests/fuzz/format/corpus" $(( (SECONDS_PER_TARGET + 5) / 6 )) \
    "$ROOT/app/format.cpp" "$ROOT/runtime/strings/work_area.cpp" \
    "$ROOT/tests/fuzz/format/format_fuzz.cpp"

# The arguments typed after a function's name over arbitrary lines, up to
# the work area's 64,000 bytes and more, each unquoted line held against a
# model on the C library's conversions; small, so a short run.
MAX_LEN=65536 build_and_run arguments_fuzz "$ROOT/tests/fuzz/arguments/corpus" \
    $(( (SECONDS_PER_TARGET + 5) / 6 )) "$ROOT/app/arguments.cpp" \
    "$ROOT/tests/fuzz/arguments/arguments_fuzz.cpp"

# The readings of a call's result and buffers over arbitrary bytes: the
# texts against a decoder of the rule's terms, the cut rows against the
# whole, the shortest decimal against the C library; small, a short run.
build_and_run reading_fuzz "$ROOT/tests/fuzz/reading/corpus" \
    $(( (SECONDS_PER_TARGET + 5) / 6 )) "$ROOT/app/reading.cpp" \
    "$ROOT/tests/fuzz/reading/reading_fuzz.cpp"

exit $status

#!/usr/bin/env bash
# Builds the test tables of the pure code natively with clang, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them: the same
# tables also run under Wine in the Win32 tree, but here an overflow in the
# 16- and 32-bit arithmetic is caught by the sanitizer, not only by a wrong
# number. GoogleTest is built from Debian's sources, once per build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
OUT=$BUILD/native
GTEST=/usr/src/googletest/googletest
mkdir -p "$OUT"

CXXFLAGS=("${NATIVE_CXXFLAGS[@]}" -I"$GTEST/include")

if [ ! -e "$OUT/gtest.o" ] || [ ! -e "$OUT/gtest_main.o" ]; then
    log "native: building GoogleTest"
    clang++ "${CXXFLAGS[@]}" -I"$GTEST" -c "$GTEST/src/gtest-all.cc" -o "$OUT/gtest.o"
    clang++ "${CXXFLAGS[@]}" -I"$GTEST" -c "$GTEST/src/gtest_main.cc" -o "$OUT/gtest_main.o"
fi

# Each table ends with one line "== native: result NAME ok|failed PASSED FAILED"
# (the counts of its tests), for the test command's summary; the script's
# status is 1 when any table failed.
status=0
run_table() { # name, sources...
    local name=$1 passed failed outcome=ok
    shift
    log "native: building $name"
    if ! clang++ "${CXXFLAGS[@]}" "$@" "$OUT/gtest.o" "$OUT/gtest_main.o" -pthread -o "$OUT/$name"; then
        printf '== native: result %s failed 0 0\n' "$name"
        status=1
        return 0
    fi
    UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$name" >"$OUT/$name.log" 2>&1 || outcome=failed
    cat "$OUT/$name.log"
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$OUT/$name.log")
    failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$OUT/$name.log")
    printf '== native: result %s %s %s %s\n' "$name" "$outcome" "${passed:-0}" "${failed:-0}"
    [ "$outcome" = ok ] || status=1
}

# The console's placement arithmetic: the geometries a Wine console can be
# given only with effort, or not at all.
run_table console_layout_test "$ROOT/runtime/console/con_layout.cpp" \
    "$ROOT/tests/console/layout_test.cpp"

# The path on the tool's command line, each line in a block of its own size.
run_table command_line_test "$ROOT/app/command_line.cpp" "$ROOT/tests/app/command_line_test.cpp"

# The completion at the prompt: the line and the block for a name holding
# the typed text are each exactly their room, so a write past them is caught.
run_table completion_test "$ROOT/app/completion.cpp" "$ROOT/tests/app/completion_test.cpp"

# The reason row's text steps: inserts, words, the file's name.
run_table reason_text_test "$ROOT/app/reason_text.cpp" "$ROOT/tests/app/reason_text_test.cpp"

# The rows of the texts' table filled in, each in a work area of exactly
# its room.
run_table format_test "$ROOT/app/format.cpp" "$ROOT/app/texts.cpp" \
    "$ROOT/runtime/strings/work_area.cpp" "$ROOT/tests/app/format_test.cpp"

# The arguments typed after a function's name, at both widths: the 64-bit
# rows run here alone, the 32-bit tree under Wine skipping them.
run_table arguments_test "$ROOT/app/arguments.cpp" "$ROOT/tests/app/arguments_test.cpp"

# The readings of a call's result and buffers: texts, cut rows, hex, decimals.
run_table reading_test "$ROOT/app/reading.cpp" "$ROOT/tests/app/reading_test.cpp"

# The layout of a file as an image, and the export walk over the block: the
# bounds of every offset a damaged file gives.
run_table image_layout_test "$ROOT/runtime/library/image_layout.cpp" \
    "$ROOT/runtime/library/export_reader.cpp" "$ROOT/tests/library/image_layout_test.cpp"

# The walk over the exports without a name and the test of an ordinal for
# a call, over images whose tables run past their end.
run_table ordinals_test "$ROOT/runtime/library/export_reader.cpp" \
    "$ROOT/tests/library/export_ordinals_test.cpp"

exit $status

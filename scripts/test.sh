#!/usr/bin/env bash
# Builds everything and runs every test: the layout of the C++ sources, the
# native tables and the fuzz run of the portable code, then the Win32 tests
# under Wine inside Xvfb. Starts Xvfb and a wineserver itself and stops them
# at the end. Ends with a summary, one line per phase and the total time,
# whatever failed.
#
# The layout is checked first, before anything is built, so that a source
# that clang-format would change fails the run in seconds.
#
# The native tables and the fuzz run need nothing of the Wine builds, so they
# run beside the two builds and the prefix; each fuzz target keeps its
# seconds however busy the machine is. CTest starts only once they are done:
# it has the machine to itself, and no test is slowed towards its limit.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

START=$SECONDS
SUMMARY=()
STATUS=0
# note NAME STATUS SECONDS [DETAIL]: one line of the summary; STATUS is ok,
# skipped or failed.
note() {
    local status=$2
    case $status in ok | skipped) ;; *) status=FAILED STATUS=1 ;; esac
    SUMMARY+=("$(printf '%-26s %-7s %4s s  %s' "$1" "$status" "$3" "${4:-}")")
}
PORTABLE_PID=""
# Ends a process of this script and everything it started.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}
# The summary closes the output, also when a step failed and set -e ends the
# script early; the phase under way then shows as failed.
CURRENT=""
CURRENT_START=0
summary() {
    local code=$?
    [ -z "$CURRENT" ] || note "$CURRENT" failed $((SECONDS - CURRENT_START))
    [ "$code" = 0 ] || STATUS=1
    [ -z "$PORTABLE_PID" ] || kill_tree "$PORTABLE_PID"
    stop_services
    printf '\n== summary\n'
    local line
    for line in "${SUMMARY[@]}"; do printf '== %s\n' "$line"; done
    printf '== %-26s %-7s %4s s\n' total "$([ "$STATUS" = 0 ] && echo ok || echo FAILED)" \
        $((SECONDS - START))
    exit $STATUS
}
trap summary EXIT
# phase NAME COMMAND...: runs a step of the script, timed, into the summary;
# what the step leaves in DETAIL goes on its line.
phase() {
    local name=$1
    shift
    CURRENT=$name CURRENT_START=$SECONDS DETAIL=""
    "$@"
    note "$name" ok $((SECONDS - CURRENT_START)) "$DETAIL"
    CURRENT=""
}

# Every C++ source and header that git tracks (and the working tree still
# holds), as .clang-format lays it out; each place that differs is shown.
check_format() {
    local files=() file
    while IFS= read -r file; do
        if [ -e "$ROOT/$file" ]; then files+=("$file"); fi
    done < <(git -C "$ROOT" ls-files '*.cpp' '*.h')
    [ ${#files[@]} -gt 0 ] || { log "format: git lists no C++ sources"; return 1; }
    (cd "$ROOT" && clang-format --dry-run -Werror "${files[@]}")
    DETAIL="${#files[@]} files"
}

phase packages ensure_packages
phase format check_format

# The native tables, then the fuzz run, in the background, each step through
# bash so that a lost run bit cannot skip it; their chatter goes to logs.
mkdir -p "$BUILD/native" "$BUILD/fuzz"
rm -f "$BUILD/native/status" "$BUILD/fuzz/status"
(
    set +e
    start=$SECONDS
    bash "$ROOT/scripts/native_tests.sh" >"$BUILD/native/native.log" 2>&1
    echo "$? $((SECONDS - start))" >"$BUILD/native/status"
    start=$SECONDS
    bash "$ROOT/scripts/fuzz.sh" >"$BUILD/fuzz/fuzz.log" 2>&1
    echo "$? $((SECONDS - start))" >"$BUILD/fuzz/status"
) </dev/null &
PORTABLE_PID=$!

# The persistent wineserver comes after the prefix, whose making starts and
# ends servers of its own; a failure to start it ends the prefix phase.
prefix_and_server() {
    prepare_prefix
    start_wineserver
}

phase build build_project
phase services start_xvfb
phase prefix prefix_and_server

# The portable code's results, once its run has ended.
portable_results() {
    wait "$PORTABLE_PID" || true
    PORTABLE_PID=""
    local code seconds name outcome a b line
    read -r code seconds <"$BUILD/native/status" || code=1 seconds=0
    while read -r _ _ _ name outcome a b; do
        note "native $name" "$outcome" "$seconds" "$a passed, $b failed"
    done < <(grep '^== native: result ' "$BUILD/native/native.log" || true)
    if [ "$code" != 0 ]; then
        tail -n 60 "$BUILD/native/native.log"
        note native failed "$seconds" "whole log: $BUILD/native/native.log"
    fi
    read -r code seconds <"$BUILD/fuzz/status" || code=1 seconds=0
    if grep -q '^== fuzz: skipped' "$BUILD/fuzz/fuzz.log"; then
        note fuzz skipped 0 "FUZZ_SECONDS=0"
        return 0
    fi
    while read -r line; do
        set -- $line
        if [ "$7" = - ]; then
            note "fuzz $4" "$5" "$6" "whole log: $BUILD/fuzz/fuzz.log"
        else
            note "fuzz $4" "$5" "$6" "$7 runs"
        fi
    done < <(grep '^== fuzz: result ' "$BUILD/fuzz/fuzz.log" || true)
    if [ "$code" != 0 ]; then
        tail -n 60 "$BUILD/fuzz/fuzz.log"
        note fuzz failed "$seconds" "whole log: $BUILD/fuzz/fuzz.log"
    fi
}
CURRENT="native and fuzz" CURRENT_START=$SECONDS
portable_results
CURRENT=""

# Both trees in one CTest run, so that one summary closes its output; each
# test carries its tree's label (i686, x86_64).
mkdir -p "$BUILD/both"
printf 'subdirs("%s" "%s")\n' "$BUILD" "$BUILD64" >"$BUILD/both/CTestTestfile.cmake"
ctest_start=$SECONDS
ctest_log=$BUILD/both/ctest.log
ctest_status=0
ctest --test-dir "$BUILD/both" --output-on-failure --timeout 300 -j "${TEST_JOBS:-4}" 2>&1 |
    tee "$ctest_log" || ctest_status=1
counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
    "$ctest_log")
if [ -n "$counts" ]; then
    set -- $counts
    note ctest "$([ "$ctest_status" = 0 ] && echo ok || echo failed)" $((SECONDS - ctest_start)) \
        "$(($2 - $1)) passed, $1 failed of $2"
else
    note ctest failed $((SECONDS - ctest_start)) "no CTest summary (log: $ctest_log)"
fi

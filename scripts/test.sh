#!/usr/bin/env bash
# Builds everything and runs every test: the native fuzz run of the portable
# code, then the Win32 tests under Wine inside Xvfb. Starts Xvfb and a
# wineserver itself and stops them at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_and_start_services

status=0
# The pure code's tables natively under the sanitizers, then the fuzz run,
# their chatter in logs, so that CTest's summary closes the output.
mkdir -p "$BUILD/native"
if bash "$ROOT/scripts/native_tests.sh" >"$BUILD/native/native.log" 2>&1; then
    grep -E '^\[  PASSED  \]' "$BUILD/native/native.log" | sed 's/^/== native: /' || true
else
    status=1
    tail -n 60 "$BUILD/native/native.log"
    log "the native tests failed (whole log: $BUILD/native/native.log)"
fi

# The fuzz run. Each step runs through bash, so that a lost run bit
# cannot skip it.
mkdir -p "$BUILD/fuzz"
if bash "$ROOT/scripts/fuzz.sh" >"$BUILD/fuzz/fuzz.log" 2>&1; then
    grep -E '^== fuzz: (running|skipped)|^Done [0-9]+ runs' "$BUILD/fuzz/fuzz.log" || true
else
    status=1
    tail -n 60 "$BUILD/fuzz/fuzz.log"
    log "the fuzz run failed (whole log: $BUILD/fuzz/fuzz.log)"
fi

# Both trees in one CTest run, so that one summary closes the output and the
# desktop lock holds across both; each test carries its tree's label (i686,
# x86_64).
mkdir -p "$BUILD/both"
printf 'subdirs("%s" "%s")\n' "$BUILD" "$BUILD64" >"$BUILD/both/CTestTestfile.cmake"
ctest --test-dir "$BUILD/both" --output-on-failure --timeout 300 -j "${TEST_JOBS:-4}" || status=1
exit $status

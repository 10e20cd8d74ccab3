#!/usr/bin/env bash
# Starts the tool again and again under load, to catch a run that fails only
# now and then (not part of the test suite). Runs the end-to-end cases that
# start the tool most often, ROUNDS times (20 unless given), while one busy
# loop per CPU and a second copy of the console tests compete for the
# machine, and prints each failure's message (the driver says how the tool
# ended: its exit code, or the message box it showed instead of a console,
# or the error of a start that failed). TREE=x64 runs the 64-bit tree's
# driver and tool instead of the 32-bit ones.
# Usage: [TREE=x64] scripts/rerun_under_load.sh [ROUNDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds=${1:-20}
build_and_start_services

load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_services
}
trap stop_load EXIT
for _ in $(seq 1 "$(nproc)"); do
    (while :; do :; done) &
    load_pids+=($!)
done
(while :; do "$BUILD/wine-run" "$BUILD/tests/console/console_test.exe" >/dev/null 2>&1; done) &
load_pids+=($!)

filter='Calls.ResultsAreSigned32BitNumbers:Dialogue.SecondEnding:Start.PathOnTheCommandLineSkipsTheDialog'
tree=$BUILD
[ "${TREE:-}" != x64 ] || tree=$BUILD64
log_file=$BUILD/rerun_under_load.log
start=$(date +%s)
DLLPEEK_KERNEL32_NAMES=unused "$BUILD/wine-run" "$tree/tests/e2e/dialogue_test.exe" \
    --gtest_filter="$filter" --gtest_repeat="$rounds" >"$log_file" 2>&1 || true
end=$(date +%s)
# 7 + 10 + 4 tool starts per round.
echo "rounds: $rounds, tool starts: $((rounds * 21)), seconds: $((end - start))"
echo "failed cases: $(grep -c '^\[  FAILED  \] [A-Za-z]*\..* (' "$log_file" || true)"
grep -B1 -E 'the tool |no message box|could not|never showed|did not|CreateProcessW' "$log_file" |
    grep -v '^--$' |
    sort | uniq -c || true
echo "whole log: $log_file"

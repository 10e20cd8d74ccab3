#!/usr/bin/env bash
# Starts the tool again and again under load, to catch a run that fails only
# now and then (not part of the test suite). Runs the end-to-end cases that
# start the tool most often, ROUNDS times (20 unless given), while one busy
# loop per CPU and a second copy of the console tests compete for the
# machine, and prints each failure's message (the driver says how the tool
# ended: its exit code, or the message box it showed instead of a console).
# Usage: scripts/rerun_under_load.sh [ROUNDS]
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

filter='Dialogue.ResultsAreSigned32BitNumbers:Dialogue.SecondEnding:Dialogue.PathOnTheCommandLineSkipsTheDialog'
log_file=$BUILD/rerun_under_load.log
start=$(date +%s)
DLLPEEK_KERNEL32_NAMES=unused "$BUILD/wine-run" "$BUILD/tests/e2e/dialogue_test.exe" \
    --gtest_filter="$filter" --gtest_repeat="$rounds" >"$log_file" 2>&1 || true
end=$(date +%s)
# 6 + 8 + 4 tool starts per round.
echo "rounds: $rounds, tool starts: $((rounds * 18)), seconds: $((end - start))"
echo "failed cases: $(grep -c '^\[  FAILED  \] Dialogue\..* (' "$log_file" || true)"
grep -B1 -E 'the tool |no message box|could not|never showed|did not' "$log_file" | grep -v '^--$' |
    sort | uniq -c || true
echo "whole log: $log_file"

#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine inside an Xvfb of its
# own. Without arguments every benchmark runs; with names (console, library,
# dialogue, start) only those. Figures are printed, nothing is judged.
# `start` runs in both trees, one table for each exe; ROUNDS sets its rounds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_and_start_services

bench_run() {
    case $1 in
        console) "$BUILD/wine-run" "$BUILD/bench/console/bench_console.exe" ;;
        library) "$BUILD/wine-run" "$BUILD/bench/library/export_bench.exe" ;;
        dialogue) "$BUILD/wine-run" "$BUILD/bench/dialogue/bench_startup.exe" ;;
        start)
            "$BUILD/wine-run" "$BUILD/bench/dialogue/bench_start.exe" ${ROUNDS:-} &&
                "$BUILD/wine-run" "$BUILD64/bench/dialogue/bench_start.exe" ${ROUNDS:-}
            ;;
        *) log "no benchmark named $1 (console, library, dialogue, start)"; return 1 ;;
    esac
}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(console library dialogue start)
for name in "${wanted[@]}"; do
    log "benchmark: $name"
    bench_run "$name"
done

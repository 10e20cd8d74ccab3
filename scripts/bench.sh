#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine inside an Xvfb of its
# own. Without arguments every benchmark runs; with names (console, library,
# dialogue) only those. Figures are printed, nothing is judged.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_and_start_services

bench_exe() {
    case $1 in
        console) echo "$BUILD/bench/console/bench_console.exe" ;;
        library) echo "$BUILD/bench/library/export_bench.exe" ;;
        dialogue) echo "$BUILD/bench/dialogue/bench_startup.exe" ;;
        *) log "no benchmark named $1 (console, library, dialogue)"; return 1 ;;
    esac
}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(console library dialogue)
for name in "${wanted[@]}"; do
    exe=$(bench_exe "$name")
    log "benchmark: $name"
    "$BUILD/wine-run" "$exe"
done

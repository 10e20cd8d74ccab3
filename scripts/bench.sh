#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine inside an Xvfb of its
# own. Without arguments every benchmark runs; with names (console, library,
# dialogue, widen) only those. Figures are printed, nothing is judged.
# `widen` runs in both trees, one table for each exe; BASELINE_TOOL, a folder
# with another build's dllpeek.exe and dllpeek64.exe (today's, say), adds
# their times where no widening is needed; ROUNDS sets its rounds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_and_start_services

bench_exe() {
    case $1 in
        console) echo "$BUILD/bench/console/bench_console.exe" ;;
        library) echo "$BUILD/bench/library/export_bench.exe" ;;
        dialogue) echo "$BUILD/bench/dialogue/bench_startup.exe" ;;
        widen) echo "$BUILD/bench/dialogue/bench_widen.exe $BUILD64/bench/dialogue/bench_widen.exe" ;;
        *) log "no benchmark named $1 (console, library, dialogue, widen)"; return 1 ;;
    esac
}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(console library dialogue widen)
for name in "${wanted[@]}"; do
    exes=$(bench_exe "$name")
    log "benchmark: $name"
    for exe in $exes; do
        if [ "$name" = widen ]; then
            baseline=""
            if [ -n "${BASELINE_TOOL:-}" ]; then
                tool=dllpeek.exe
                [ "$exe" = "${exe#"$BUILD64"/}" ] || tool=dllpeek64.exe
                baseline=$(winepath -w "$BASELINE_TOOL/$tool" 2>/dev/null)
            fi
            "$BUILD/wine-run" "$exe" "${ROUNDS:-5}" ${baseline:+"$baseline"}
        else
            "$BUILD/wine-run" "$exe"
        fi
    done
done

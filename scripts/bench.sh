#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine inside an Xvfb of its
# own. Without arguments every benchmark runs; with names (console, library,
# dialogue) only those. Figures are printed, nothing is judged.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
mkdir -p "$BUILD"
build_project

trap stop_services EXIT
start_xvfb
prepare_prefix
start_wineserver

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(console library dialogue)
for name in "${wanted[@]}"; do
    for exe in "$BUILD"/bench/"$name"/bench_*.exe; do
        [ -e "$exe" ] || continue
        case "$exe" in *bench_baseline.exe) continue ;; esac
        log "$name: $(basename "$exe")"
        "$BUILD/wine-run" "$exe"
    done
done

#!/usr/bin/env bash
# Builds everything and runs the benchmarks under Wine inside an Xvfb of its
# own. Without arguments every benchmark runs; with names (console, library,
# dialogue, widen, start, tab, calls) only those. Figures are printed, nothing is judged.
# `widen`, `start`, `tab` and `calls` run in both trees, one table for each exe; ROUNDS sets
# their rounds. For `widen`, BASELINE_TOOL, a folder with another build's
# dllpeek.exe and dllpeek64.exe (today's, say), adds their times where no
# widening is needed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_and_start_services

# bench_widen TREE: the widening benchmark of one tree's exe.
bench_widen() {
    local baseline="" tool=dllpeek.exe
    [ "$1" = "$BUILD" ] || tool=dllpeek64.exe
    if [ -n "${BASELINE_TOOL:-}" ]; then
        baseline=$(winepath -w "$BASELINE_TOOL/$tool" 2>/dev/null)
    fi
    "$BUILD/wine-run" "$1/bench/dialogue/bench_widen.exe" "${ROUNDS:-5}" ${baseline:+"$baseline"}
}

# bench_calls TREE: one tree's tool in fresh sessions at 120 x 9001 under
# Wine's relay trace of the calls the tool's exes make, with time stamps
# (the trace in TREE/console_calls.trace), and the largest of its console
# calls read from the trace. The relay setting is taken out of the prefix again.
CONSOLE_CALLS=$(printf '%s;' AllocConsole FreeConsole AttachConsole GetConsoleScreenBufferInfo \
    SetConsoleScreenBufferSize SetConsoleWindowInfo GetLargestConsoleWindowSize \
    SetConsoleCursorPosition SetConsoleCursorInfo SetConsoleTitleW SetConsoleTitleA \
    SetConsoleTextAttribute GetConsoleOutputCP GetConsoleMode SetConsoleMode \
    WriteConsoleOutputW ReadConsoleOutputW WriteConsoleOutputCharacterA \
    WriteConsoleOutputCharacterW FillConsoleOutputAttribute FillConsoleOutputCharacterA \
    ScrollConsoleScreenBufferA ScrollConsoleScreenBufferW WriteConsoleA WriteConsoleW \
    ReadConsoleInputA GetNumberOfConsoleInputEvents FlushConsoleInputBuffer)
bench_calls() {
    local trace="$1/console_calls.trace" sessions="$1/console_calls.sessions" status=0
    # Only the console's functions: everything else traced (the console
    # host's own calls among them) slows the calls measured. The driver's
    # calls get into the trace all the same; the reader keeps the tool's.
    wine_reg 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$CONSOLE_CALLS"
    wine_reg 'HKCU\Software\Wine\Debug' /v RelayFromInclude /t REG_SZ /d 'dllpeek.exe;dllpeek64.exe'
    WINEDEBUG=+timestamp,+pid,+relay wine "$1/bench/dialogue/bench_calls.exe" ${ROUNDS:-} \
        >"$sessions" 2>"$trace" </dev/null || status=$?
    wine reg delete 'HKCU\Software\Wine\Debug' /v RelayFromInclude /f >/dev/null 2>&1 || true
    wine reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1 || true
    cat "$sessions"
    python3 "$ROOT/scripts/console_calls.py" "$trace" "$sessions"
    return $status
}

bench_run() {
    case $1 in
        console) "$BUILD/wine-run" "$BUILD/bench/console/bench_console.exe" ;;
        library) "$BUILD/wine-run" "$BUILD/bench/library/export_bench.exe" ;;
        dialogue) "$BUILD/wine-run" "$BUILD/bench/dialogue/bench_startup.exe" ;;
        widen) bench_widen "$BUILD" && bench_widen "$BUILD64" ;;
        start)
            "$BUILD/wine-run" "$BUILD/bench/dialogue/bench_start.exe" ${ROUNDS:-} &&
                "$BUILD/wine-run" "$BUILD64/bench/dialogue/bench_start.exe" ${ROUNDS:-}
            ;;
        tab)
            "$BUILD/wine-run" "$BUILD/bench/dialogue/bench_tab.exe" ${ROUNDS:-} &&
                "$BUILD/wine-run" "$BUILD64/bench/dialogue/bench_tab.exe" ${ROUNDS:-}
            ;;
        calls) bench_calls "$BUILD" && bench_calls "$BUILD64" ;;
        *) log "no benchmark named $1 (console, library, dialogue, widen, start, tab, calls)"; return 1 ;;
    esac
}

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(console library dialogue widen start tab)
for name in "${wanted[@]}"; do
    log "benchmark: $name"
    bench_run "$name"
done

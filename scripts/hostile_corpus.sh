#!/usr/bin/env bash
# Runs both exes over a corpus of hostile files, to find a file that crashes
# or hangs the tool (not part of the test suite). scripts/hostile_corpus.py
# writes damaged copies of the fixture DLLs of both trees and of a few of
# Wine's DLLs of both kinds (COUNT a tree, 200 unless given; SEED 1 unless
# given); tests/e2e/corpus_driver.exe runs a session a file, through
# dllpeek.exe and then through dllpeek64.exe, in JOBS (4) drivers side by
# side. Prints the outcomes and exit codes seen and every session that was
# not a clean one; the results are kept in $BUILD/corpus/results-*.tsv, the
# driver's stderr (Wine's messages after the line naming each file) in
# $BUILD/corpus/stderr-*.log. A line of results: the file, the outcome, the
# exit code, the names listed, the name typed, the Not loaded row, the answer
# (tests/e2e/corpus_driver.cpp).
# Usage: [JOBS=N] scripts/hostile_corpus.sh [COUNT] [SEED]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

count=${1:-200}
seed=${2:-1}
jobs=${JOBS:-4}
build_and_start_services
cmake --build "$BUILD" --target corpus_driver >/dev/null

corpus=$BUILD/corpus
rm -rf "$corpus"
mkdir -p "$corpus"
list=$corpus/list.tsv
# Fixtures whose names may be typed (L: the listed rows, the "#N" rows of
# exports without a name among them), and those whose functions do hostile
# things by design or whose names are best not called (R).
typed="e2e_abc e2e_results e2e_long_names e2e_ordinals lib_abc lib_long_name lib_ordinal_only lib_sibling"
untyped="e2e_many e2e_noexports lib_no_exports lib_uses_sibling lib_needs_absent lib_calls unload_A"
wine32=/usr/lib/i386-linux-gnu/wine/i386-windows
wine64=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
system="version shlwapi msvcp90 lz32"
tree_sources() { # fixture folder, folder of the copies of Wine's DLLs
    local name
    for name in $typed; do echo "$1/$name.dll=L"; done
    for name in $untyped; do echo "$1/$name.dll=R"; done
    for name in $system; do echo "$2/sys_$name.dll=R"; done
}
# Copies of Wine's DLLs under names of their own: one named as a DLL the tool
# has loaded already would come back as that module.
mkdir -p "$corpus/sys32" "$corpus/sys64"
for name in $system; do
    cp "$wine32/$name.dll" "$corpus/sys32/sys_$name.dll"
    cp "$wine64/$name.dll" "$corpus/sys64/sys_$name.dll"
done
mapfile -t sources32 < <(tree_sources "$BUILD/fixtures" "$corpus/sys32")
mapfile -t sources64 < <(tree_sources "$BUILD64/fixtures" "$corpus/sys64")
python3 "$ROOT/scripts/hostile_corpus.py" "$seed" "$count" "$corpus/files32" "$list" "${sources32[@]}"
python3 "$ROOT/scripts/hostile_corpus.py" "$((seed + 1000))" "$count" "$corpus/files64" "$list" "${sources64[@]}"

split -n l/"$jobs" -d "$list" "$corpus/part-"
driver=$BUILD/tests/e2e/corpus_driver.exe
start=$(date +%s)
pids=()
for part in "$corpus"/part-*; do
    n=${part##*-}
    (
        for exe in dllpeek dllpeek64; do
            wine "$driver" "$TOOL_DIR/$exe.exe" "$part" "$corpus/results-$exe-$n.tsv" \
                </dev/null >>"$corpus/stderr-$exe-$n.log" 2>&1 || true
        done
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
end=$(date +%s)

for exe in dllpeek dllpeek64; do
    cat "$corpus"/results-$exe-*.tsv >"$corpus/results-$exe.tsv"
    echo "== $exe: $(wc -l <"$corpus/results-$exe.tsv") sessions"
    echo "outcomes:"; cut -f2 "$corpus/results-$exe.tsv" | sort | uniq -c
    echo "exit codes:"; cut -f3 "$corpus/results-$exe.tsv" | sort | uniq -c
    echo "not clean (no console, no prompt, no result, no exit, crash, exit code):"
    awk -F'\t' '$2 != "ok" && $2 != "box" || ($3 != "0x0" && $3 != "0xC0000005")' \
        "$corpus/results-$exe.tsv" | head -50
    echo "sessions that listed names: $(awk -F'\t' '$4 > 0' "$corpus/results-$exe.tsv" | wc -l)"
    echo "Not loaded rows:"
    cut -f6 "$corpus/results-$exe.tsv" | grep -a . | sed 's/machine 0x.*/machine 0x..../; s/ format for .*/ format for FILE/' |
        sort | uniq -c | sort -rn | head -20
    echo "answers:"
    cut -f7 "$corpus/results-$exe.tsv" | sed 's/Result: .*/Result: .../' | sort | uniq -c
    echo "Wine's reports on stderr: $(cat "$corpus"/stderr-$exe-*.log | grep -c 'Unhandled\|wine: ' || true)"
done
echo "files: $(wc -l <"$list"), seconds: $((end - start))"

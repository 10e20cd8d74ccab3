#!/bin/sh
# Holds the names that the export walk yields, in order, against the name
# pointer table as objdump prints it ("[Ordinal/Name Pointer] Table"), for
# every DLL in the given folders: the fixtures and the Wine prefix's 32-bit
# system DLLs (or, with PE_FORMAT=pei-x86-64, the 64-bit ones). objdump reads
# the files; the walk reads the loaded modules.
# Usage: cross_check.sh <objdump> <wine-run> <export_list.exe> <work dir>
#        <fixture folder> <system folder>...
set -u
objdump=$1 wine_run=$2 lister=$3 work=$4
shift 4
fixture_dir=$1
# Only DLLs of the lister's own kind can be loaded by it.
format=${PE_FORMAT:-pei-i386}
# The work area keeps 63,999 bytes of a name at most (its last byte is the NUL).
NAME_ROOM=63999

rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/../../scripts/wine_env.sh"

: >"$work/list.txt"
: >"$work/expected.txt"
dlls=0 skipped=0
for dir in "$@"; do
    found=0
    for dll in "$dir"/*.dll; do
        [ -f "$dll" ] || continue
        # 16-bit DLLs share the folder; a 32-bit process cannot load them.
        if ! "$objdump" -p "$dll" >"$work/dump.txt" 2>/dev/null ||
            ! grep -q "file format $format\$" "$work/dump.txt"; then
            skipped=$((skipped + 1))
            continue
        fi
        found=1
        dlls=$((dlls + 1))
        printf '%s\r\n' "$(wine_path "$dll")" >>"$work/list.txt"
        printf '== %s\n' "$(wine_path "$dll")" >>"$work/expected.txt"
        awk -v room=$NAME_ROOM '
            /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
            table && /^[[:space:]]*$/ { table = 0 }
            # objdump says so for a table of no names; there is nothing to list.
            table && /Invalid Name Pointer Table .* entry count \(0x0\)$/ { next }
            table { sub(/^[[:space:]]*\[ *[0-9]+\] /, ""); print substr($0, 1, room) }
        ' "$work/dump.txt" >>"$work/expected.txt"
    done
    [ $found = 1 ] || { echo "no $format DLLs in $dir"; exit 1; }
done

"$wine_run" "$lister" "$(wine_path "$work/list.txt")" "$(wine_path "$work/walk.txt")" ||
    { echo "export_list failed"; exit 1; }
# A system DLL that does not load here (one disabled in the prefix, one
# whose process attach fails without its host library) gives no walk to
# compare; it is named and left out. Every fixture must load.
grep -B1 '^!! not loaded$' "$work/walk.txt" | sed -n 's/^== //p' >"$work/unloaded.txt"
if grep -qF "$(wine_path "$fixture_dir")\\" "$work/unloaded.txt"; then
    echo "a fixture did not load:"; cat "$work/unloaded.txt"; exit 1
fi
if [ -s "$work/unloaded.txt" ]; then
    printf 'not loadable here, left out:\n'; sed 's/^/    /' "$work/unloaded.txt"
fi
drop_unloaded() {
    awk 'NR == FNR { gone["== " $0] = 1; next }
         /^== / { skip = ($0 in gone) }
         !skip' "$work/unloaded.txt" "$1" >"$1.kept"
}
drop_unloaded "$work/expected.txt"
drop_unloaded "$work/walk.txt"
compared=$(grep -c '^== ' "$work/expected.txt.kept")
names=$(grep -vc '^== ' "$work/expected.txt.kept")
if ! diff -u "$work/expected.txt.kept" "$work/walk.txt.kept" >"$work/diff.txt"; then
    echo "the walk differs from objdump (- objdump, + walk):"
    head -n 60 "$work/diff.txt"
    exit 1
fi
echo "$compared DLLs, $names names: the walk matches objdump ($skipped files not $format, left out)"

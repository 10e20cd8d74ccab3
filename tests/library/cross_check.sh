#!/bin/sh
# Holds the names that the export walk yields, in order, each with its
# address as an RVA, against the name pointer table as objdump prints it
# ("[Ordinal/Name Pointer] Table", whose numbers index the export address
# table) and the RVA that objdump's "Export Address Table" gives that index,
# for every DLL in the given folders: the fixtures and the Wine prefix's
# system DLLs of the lister's kind, those objdump names <pe format>
# (pei-i386 or pei-x86-64). objdump reads the files; the walk reads the
# loaded modules, and then, a second time, every file laid out from its
# bytes as the tool lays out one that nothing maps: that walk must match
# objdump for every file, loadable or not. The fixtures that damage their own image on load
# (lib_self_*) are left out: their walk is empty on purpose. A name is
# compared up to <name room> bytes, what the work area keeps of it (its size
# less the NUL).
# Usage: cross_check.sh <objdump> <wine-run> <export_list.exe> <work dir>
#        <pe format> <name room> <fixture folder> <system folder>...
set -u
objdump=$1 wine_run=$2 lister=$3 work=$4 format=$5 name_room=$6
shift 6
fixture_dir=$1

rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/../../scripts/wine_env.sh"

: >"$work/list.txt"
: >"$work/expected.txt"
: >"$work/forwarders.txt"
dlls=0 skipped=0
for dir in "$@"; do
    found=0
    for dll in "$dir"/*.dll; do
        [ -f "$dll" ] || continue
        case ${dll##*/} in lib_self_*) continue ;; esac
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
        # The path goes through the environment: awk would read its
        # backslashes as escapes.
        DLL=$(wine_path "$dll") FORWARDERS=$work/forwarders.txt awk -v room="$name_room" '
            # "[   0] +base[   1] 1000 Export RVA": index, ordinal, RVA.
            /^Export Address Table -- / { addresses = 1; next }
            addresses && /^[[:space:]]*$/ { addresses = 0 }
            addresses {
                line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
                rva[f[1]] = f[4]; forwarder[f[1]] = / Forwarder RVA /
                ordinal[f[1]] = f[3]; slots[++slot_count] = f[1]
            }
            /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
            table && /^[[:space:]]*$/ { table = 0 }
            # objdump says so for a table of no names; there is nothing to list.
            table && /Invalid Name Pointer Table .* entry count \(0x0\)$/ { next }
            table {
                index_text = $0; sub(/^[[:space:]]*\[ */, "", index_text)
                sub(/^[[:space:]]*\[ *[0-9]+\] /, "")
                entry = rva[index_text + 0] " " substr($0, 1, room)
                print entry
                if (forwarder[index_text + 0]) print ENVIRON["DLL"] " " entry >>ENVIRON["FORWARDERS"]
                named[index_text + 0] = 1
            }
            # Then the slots of the address table that no name points to, as
            # "#N" in the order of the table: objdump prints only slots that
            # are not 0; ordinals run from 1 to 65535.
            END {
                for (i = 1; i <= slot_count; i++) {
                    s = slots[i]
                    if (named[s + 0] || ordinal[s] + 0 < 1 || ordinal[s] + 0 > 65535) continue
                    entry = rva[s] " #" (ordinal[s] + 0)
                    print entry
                    if (forwarder[s]) print ENVIRON["DLL"] " " entry >>ENVIRON["FORWARDERS"]
                }
            }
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
# Wine's loader clears, in a loaded module, the address table entry of a
# forwarder it cannot resolve (kernel32's FT_Thunk to a 16-bit module): the
# walk then reads RVA 0 where the file holds the forwarder's. Only for a
# forwarder is 0 taken as objdump's RVA.
awk 'FILENAME == ARGV[1] { forwarded[$1 " " $3] = $2; next }
     /^== / { dll = $2 }
     $1 == "0" && ((dll " " $2) in forwarded) { $1 = forwarded[dll " " $2] }
     { print }' "$work/forwarders.txt" "$work/walk.txt.kept" >"$work/walk.txt.fixed"
mv "$work/walk.txt.fixed" "$work/walk.txt.kept"
compared=$(grep -c '^== ' "$work/expected.txt.kept")
nameless=$(grep -c '^[0-9a-f]* #[0-9]*$' "$work/expected.txt.kept")
names=$(($(grep -vc '^== ' "$work/expected.txt.kept") - nameless))
if ! diff -u "$work/expected.txt.kept" "$work/walk.txt.kept" >"$work/diff.txt"; then
    echo "the walk differs from objdump (- objdump, + walk):"
    head -n 60 "$work/diff.txt"
    exit 1
fi
"$wine_run" "$lister" "$(wine_path "$work/list.txt")" "$(wine_path "$work/layout.txt")" layout ||
    { echo "export_list failed on the layouts"; exit 1; }
if ! diff -u "$work/expected.txt" "$work/layout.txt" >"$work/layout_diff.txt"; then
    echo "the walk over the layouts differs from objdump (- objdump, + walk):"
    head -n 60 "$work/layout_diff.txt"
    exit 1
fi
laid_out=$(grep -c '^== ' "$work/expected.txt")
echo "$compared DLLs, $names names and $nameless exports without a name with their addresses: the walk matches objdump ($skipped files not $format, left out); so does the walk over all $laid_out laid out"

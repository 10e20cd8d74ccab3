#!/bin/sh
# Lists the export names of the prefix's kernel32 (of the tool's kind) in
# name-table order with objdump, and then its exports without a name, then
# runs the end-to-end tests, which compare the tool's listing with that list.
set -u
. "$(dirname "$0")/../../scripts/wine_env.sh"
objdump=$1 prefix=$2 wine_run=$3 test_exe=$4
shift 4
# The kernel32 the tool loads: syswow64 for the 32-bit tool, system32 for
# the 64-bit one.
dll=$prefix/drive_c/windows/${SYSTEM_DLL_DIR:-syswow64}/kernel32.dll
names=$(mktemp "${TMPDIR:-/tmp}/kernel32-names.XXXXXX")
trap 'rm -f "$names"' EXIT
# Rows of the name pointer table look like "	[  49] AcquireSRWLockExclusive",
# those of the export address table "	[  48] +base[  49] 1234 Export RVA"
# (only slots that are not 0). The rows the tool lists: the names in table
# order, then "#N" for each slot no name points to, in the order of the
# table.
"$objdump" -p "$dll" | awk '
    /^Export Address Table -- / { addresses = 1; next }
    addresses && /^[[:space:]]*$/ { addresses = 0 }
    addresses {
        line = $0; gsub(/[][]/, " ", line); split(line, f, " ")
        slots[++count] = f[1] + 0; ordinal[f[1] + 0] = f[3] + 0
    }
    /^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
    table && /^[[:space:]]*$/ { table = 0 }
    table {
        index_text = $0; sub(/^[[:space:]]*\[ */, "", index_text); named[index_text + 0] = 1
        sub(/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*/, ""); print
    }
    END {
        for (i = 1; i <= count; i++)
            if (!named[slots[i]] && ordinal[slots[i]] >= 1 && ordinal[slots[i]] <= 65535)
                print "#" ordinal[slots[i]]
    }' >"$names"
[ -s "$names" ] || { echo "objdump listed no names for $dll"; exit 1; }
DLLPEEK_KERNEL32_NAMES="$(wine_path "$names")" "$wine_run" --gtest "$test_exe" "$@"

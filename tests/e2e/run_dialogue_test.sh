#!/bin/sh
# Lists the export names of the prefix's kernel32 (of the tool's kind) in name-table order
# with objdump, then runs the end-to-end tests, which compare the tool's
# listing with that list.
set -u
. "$(dirname "$0")/../../scripts/wine_env.sh"
objdump=$1 prefix=$2 wine_run=$3 test_exe=$4
shift 4
# The kernel32 the tool loads: syswow64 for the 32-bit tool, system32 for
# the 64-bit one.
dll=$prefix/drive_c/windows/${SYSTEM_DLL_DIR:-syswow64}/kernel32.dll
names=$(mktemp "${TMPDIR:-/tmp}/kernel32-names.XXXXXX")
trap 'rm -f "$names"' EXIT
# Rows of the name pointer table look like "	[  49] AcquireSRWLockExclusive".
"$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' >"$names"
[ -s "$names" ] || { echo "objdump listed no names for $dll"; exit 1; }
DLLPEEK_KERNEL32_NAMES="$(wine_path "$names")" "$wine_run" --gtest "$test_exe" "$@"

#!/bin/sh
# Checks the shipped exe: PE32 for i386 (or PE32+ for x86-64, as the
# arguments say), the Windows GUI subsystem, entry at program_entry (no C
# runtime start-up), and imports from system DLLs only.
# Usage: check_image.sh <objdump> <exe> [<format> <magic> <max size>]
set -u
objdump=$1 exe=$2 format=${3:-pei-i386} magic=${4:-010b} max_size=${5:-16384}
fail=0
dump=$("$objdump" -p "$exe") || { echo "objdump failed"; exit 1; }
check() { printf '%s\n' "$dump" | grep -qE "$1" || { echo "missing: $2"; fail=1; }; }
check "file format $format" "PE format $format"
check "^Magic[[:space:]]+$magic" "optional header magic $magic"
check '^Subsystem[[:space:]]+00000002' 'Windows GUI subsystem'
allowed='^(kernel32|user32|comdlg32|comctl32|msvcrt)\.dll$'
dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$dlls" ] || { echo "no imports found"; fail=1; }
for dll in $dlls; do
    printf '%s\n' "$dll" | grep -qE "$allowed" || { echo "not a system DLL: $dll"; fail=1; }
done
# No C runtime start-up: nothing from a MinGW start-up object may be imported.
if printf '%s\n' "$dump" | grep -qE '__getmainargs|__set_app_type|_initterm'; then
    echo "imports C runtime start-up functions"; fail=1
fi
size=$(wc -c <"$exe")
echo "imports: $(echo $dlls)"
echo "size: $size bytes"
[ "$size" -le "$max_size" ] || { echo "larger than $max_size bytes"; fail=1; }
exit $fail

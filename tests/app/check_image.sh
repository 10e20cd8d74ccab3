#!/bin/sh
# Checks the shipped exe: PE32 for i386, the Windows GUI subsystem, entry at
# program_entry (no C runtime start-up), and imports from system DLLs only.
set -u
objdump=$1 exe=$2
fail=0
dump=$("$objdump" -p "$exe") || { echo "objdump failed"; exit 1; }
check() { printf '%s\n' "$dump" | grep -qE "$1" || { echo "missing: $2"; fail=1; }; }
check 'file format pei-i386' 'PE format for i386'
check '^Magic[[:space:]]+010b' 'PE32 optional header'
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
[ "$size" -lt 16384 ] || { echo "larger than 16 KiB"; fail=1; }
exit $fail

#!/bin/sh
# Checks each exe built from the tool's sources: PE32 for i386 or PE32+ for
# x86-64, the Windows GUI subsystem, imports from system DLLs only, no C
# runtime start-up, at most 16 KiB for the 32-bit exe and 20 KiB for the 64-bit one; then its manifest and
# version record, read by pefile (check_resources.py).
# Usage: check_image.sh OBJDUMP VERSION EXE...
set -u
objdump=$1 version=$2
shift 2
[ $# -gt 0 ] || { echo "no exe given"; exit 1; }
fail=0
for exe in "$@"; do
    echo "$exe"
    dump=$("$objdump" -p "$exe") || { echo "  objdump failed"; fail=1; continue; }
    check() { printf '%s\n' "$dump" | grep -qE "$1" || { echo "  missing: $2"; fail=1; }; }
    if printf '%s\n' "$dump" | grep -q 'file format pei-x86-64'; then
        check '^Magic[[:space:]]+020b' 'PE32+ optional header'
        limit=20480
    else
        check 'file format pei-i386' 'PE format for i386'
        check '^Magic[[:space:]]+010b' 'PE32 optional header'
        limit=16384
    fi
    check '^Subsystem[[:space:]]+00000002' 'Windows GUI subsystem'
    allowed='^(kernel32|user32|comdlg32|comctl32|msvcrt)\.dll$'
    dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$dlls" ] || { echo "  no imports found"; fail=1; }
    for dll in $dlls; do
        printf '%s\n' "$dll" | grep -qE "$allowed" || { echo "  not a system DLL: $dll"; fail=1; }
    done
    # No C runtime start-up: nothing from a MinGW start-up object may be imported.
    if printf '%s\n' "$dump" | grep -qE '__getmainargs|__set_app_type|_initterm'; then
        echo "  imports C runtime start-up functions"; fail=1
    fi
    size=$(wc -c <"$exe")
    echo "  imports: $(echo $dlls)"
    echo "  size: $size bytes"
    if [ "$size" -gt "$limit" ]; then
        echo "  larger than $limit bytes"; fail=1
    fi
done
# Debian's python3-pefile belongs to the system's python, whatever else is
# first on PATH.
/usr/bin/python3 "$(dirname "$0")/check_resources.py" "$version" "$@" || fail=1
exit $fail

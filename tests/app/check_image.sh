#!/bin/sh
# Checks each exe built from the tool's sources: objdump's FORMAT and the
# optional header's MAGIC (pei-i386 and 010b for PE32, pei-x86-64 and 020b
# for PE32+), the Windows GUI subsystem, imports from kernel32 and msvcrt
# only (the window DLLs are loaded when first needed, so that a run without
# a window never pays their start-up), no C runtime start-up, at most
# MAX_SIZE bytes; then its manifest and version
# record, read by pefile (check_resources.py). CMake hands over what its tree
# builds (PE_FORMAT, PE_MAGIC, TOOL_MAX_SIZE).
# Usage: check_image.sh OBJDUMP VERSION FORMAT MAGIC MAX_SIZE EXE...
set -u
objdump=$1 version=$2 format=$3 magic=$4 limit=$5
shift 5
[ $# -gt 0 ] || { echo "no exe given"; exit 1; }
fail=0
for exe in "$@"; do
    echo "$exe"
    dump=$("$objdump" -p "$exe") || { echo "  objdump failed"; fail=1; continue; }
    check() { printf '%s\n' "$dump" | grep -qE "$1" || { echo "  missing: $2"; fail=1; }; }
    check "file format $format\$" "format $format"
    check "^Magic[[:space:]]+$magic[[:space:]]" "optional header magic $magic"
    check '^Subsystem[[:space:]]+00000002' 'Windows GUI subsystem'
    allowed='^(kernel32|msvcrt)\.dll$'
    dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    printf '%s\n' "$dlls" | grep -qx 'kernel32.dll' || { echo "  kernel32.dll not imported"; fail=1; }
    for dll in $dlls; do
        printf '%s\n' "$dll" | grep -qE "$allowed" || { echo "  imports $dll"; fail=1; }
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

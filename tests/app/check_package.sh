#!/bin/sh
# Makes the release archive with CPack into a folder of its own and checks
# it: its name, that it holds both exes side by side in one folder with the
# text on using them and nothing else, and that the two exes are byte for
# byte the ones the build made, those the image check passes; then the image
# check runs on the two taken out of the archive.
# Each exe comes with what check_image.sh checks it against: its objdump,
# format, optional header magic and largest size.
# Usage: check_package.sh CPACK CPACK_CONFIG VERSION
#            EXE OBJDUMP FORMAT MAGIC MAX_SIZE EXE64 OBJDUMP64 FORMAT64 MAGIC64 MAX_SIZE64
set -u
cpack=$1 config=$2 version=$3
exe32=$4 objdump32=$5 format32=$6 magic32=$7 max32=$8
exe64=$9 objdump64=${10} format64=${11} magic64=${12} max64=${13}
out=$(mktemp -d "${TMPDIR:-/tmp}/dllpeek-package.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$cpack" --config "$config" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
name=dllpeek-$version-win
zip=$out/$name.zip
[ -f "$zip" ] || { echo "no $name.zip made:"; ls "$out"; exit 1; }
# The entries, and the files taken out (python's zipfile: no unzip needed).
/usr/bin/python3 - "$zip" "$out/unpacked" "$name" <<'PY' || exit 1
import sys, zipfile
archive, target, top = sys.argv[1:]
with zipfile.ZipFile(archive) as z:
    names = sorted(n for n in z.namelist() if not n.endswith("/"))
    want = sorted(top + "/" + n for n in ("README.txt", "dllpeek.exe", "dllpeek64.exe"))
    if names != want:
        print("entries:", names, "wanted:", want)
        sys.exit(1)
    z.extractall(target)
    print("entries:", " ".join(names))
PY
fail=0
dir=$out/unpacked/$name
cmp "$exe32" "$dir/dllpeek.exe" || fail=1
cmp "$exe64" "$dir/dllpeek64.exe" || fail=1
grep -q "dllpeek $version" "$dir/README.txt" || { echo "README.txt does not name the version"; fail=1; }
here=$(dirname "$0")
sh "$here/check_image.sh" "$objdump32" "$version" "$format32" "$magic32" "$max32" \
    "$dir/dllpeek.exe" || fail=1
sh "$here/check_image.sh" "$objdump64" "$version" "$format64" "$magic64" "$max64" \
    "$dir/dllpeek64.exe" || fail=1
exit $fail

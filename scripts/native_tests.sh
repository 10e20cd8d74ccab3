#!/usr/bin/env bash
# Builds the test tables of the pure code natively with clang, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them: the same
# tables also run under Wine in the Win32 tree, but here an overflow in the
# 16- and 32-bit arithmetic is caught by the sanitizer, not only by a wrong
# number. GoogleTest is built from Debian's sources, once per build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
OUT=$BUILD/native
GTEST=/usr/src/googletest/googletest
mkdir -p "$OUT"

CXXFLAGS=(-std=c++17 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror
          -fsanitize=address,undefined -fno-sanitize-recover=all
          -I"$ROOT" -I"$GTEST/include")

if [ ! -e "$OUT/gtest.o" ] || [ ! -e "$OUT/gtest_main.o" ]; then
    log "native: building GoogleTest"
    clang++ "${CXXFLAGS[@]}" -I"$GTEST" -c "$GTEST/src/gtest-all.cc" -o "$OUT/gtest.o"
    clang++ "${CXXFLAGS[@]}" -I"$GTEST" -c "$GTEST/src/gtest_main.cc" -o "$OUT/gtest_main.o"
fi

run_table() { # name, sources...
    local name=$1
    shift
    log "native: building $name"
    clang++ "${CXXFLAGS[@]}" "$@" "$OUT/gtest.o" "$OUT/gtest_main.o" -pthread -o "$OUT/$name"
    UBSAN_OPTIONS=print_stacktrace=1 "$OUT/$name"
}

# The console's placement arithmetic: the geometries a Wine console can be
# given only with effort, or not at all.
run_table console_layout_test "$ROOT/runtime/console/con_layout.cpp" \
    "$ROOT/tests/console/layout_test.cpp"

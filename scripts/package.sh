#!/usr/bin/env bash
# Builds both exes and packs them side by side, with a short text on using
# them, into build/dllpeek-VERSION-win.zip: CPack's ZIP generator, run in the
# 32-bit tree, which takes the 64-bit exe from the folder both trees share.
# Installs only what building needs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages run
build_tools
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD" >"$BUILD/package.log" 2>&1 ||
    { cat "$BUILD/package.log"; exit 1; }
ls "$BUILD"/dllpeek-*-win.zip

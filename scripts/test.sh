#!/usr/bin/env bash
# Builds everything and runs every test: the Win32 tests under Wine inside
# Xvfb, then the native fuzz run of the portable code. Starts Xvfb and a
# wineserver itself and stops them at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages
mkdir -p "$BUILD"
build_project

trap stop_services EXIT
start_xvfb
prepare_prefix
start_wineserver

status=0
ctest --test-dir "$BUILD" --output-on-failure --timeout 300 -j "${TEST_JOBS:-4}" || status=1

if [ -x "$ROOT/scripts/fuzz.sh" ]; then
    "$ROOT/scripts/fuzz.sh" || status=1
fi
exit $status

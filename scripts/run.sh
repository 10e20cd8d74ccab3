#!/usr/bin/env bash
# Builds the tool and starts it under Wine on the user's X display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ -z "${DISPLAY:-}" ]; then
    echo "No X display: the tool shows a file dialog and a console window, so it needs one." >&2
    echo "Set DISPLAY (or run it inside a desktop session) and try again." >&2
    exit 1
fi
ensure_packages
mkdir -p "$BUILD"
build_project
prepare_prefix
exec wine "$BUILD/app/dllpeek.exe" "$@"

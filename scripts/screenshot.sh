#!/usr/bin/env bash
# Takes the picture of one session that README.md shows, docs/session.png
# (or the path given): builds the two exes when needed and a small DLL of the
# tests (tests/e2e/results.cpp), starts an Xvfb, a Wine prefix of its own
# (build/screenshot-prefix) and dllpeek.exe on that DLL, types a function's
# name and Enter with xdotool, waits for the result and saves the console's
# rows that hold text as a PNG. Everything it started is stopped at the end.
# Run by hand; FUNCTION (largest) names the function.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

OUT=${1:-$ROOT/docs/session.png}
FUNCTION=${FUNCTION:-largest}
PREFIX_DIR=$BUILD/screenshot-prefix
export WINEPREFIX=$PREFIX_DIR
SHOT_DIR=$BUILD/screenshot
DLL=$SHOT_DIR/results.dll
# 80 x 20 cells: Wine's console window shows no fewer than 20 rows.
CELLS_ROWS=20
CELLS=$(printf '0x%04x0050' $CELLS_ROWS)

ensure_packages screenshot
build_tools
mkdir -p "$SHOT_DIR" "$(dirname "$OUT")"
if [ ! "$DLL" -nt "$ROOT/tests/e2e/results.cpp" ]; then
    # Linked as the tests link their fixtures: no C runtime, an entry of its own.
    i686-w64-mingw32-g++-posix -Os -shared -nostdlib -Wl,--entry=_DllEntry@12 \
        -Wl,--kill-at -s -o "$DLL" "$ROOT/tests/e2e/results.cpp" -lkernel32
fi

# Wine's defaults otherwise: its windows managed, so that without a window
# manager they have no frame, and the console window is the picture.
shot_prefix_settings() {
    # A buffer as large as the window: no scroll bar.
    wine_reg 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD /d "$CELLS"
    wine_reg 'HKCU\Console' /v WindowSize /t REG_DWORD /d "$CELLS"
    # No blinking caret: each look at the window, and each picture, the same.
    wine_reg 'HKCU\Console' /v CursorVisible /t REG_DWORD /d 0
}

trap stop_services EXIT
start_xvfb 800x600x24
make_prefix "$BUILD/screenshot-wineboot.log" shot_prefix_settings
start_wineserver

# The pixel rows of the window that hold anything but the black background,
# as "COUNT LAST" (LAST the lowest of them, -1 for none): the text grows by
# rows as the session goes on.
lit_rows() {
    import -window "$1" -colorspace gray -resize "1x$2!" -depth 8 txt:- 2>/dev/null |
        awk -F'[,:]' 'NR > 1 && !/#000000/ { n++; last = $2 } END { print n + 0, (n ? last : -1) }'
}

# A checksum of what the window shows.
window_sum() { import -window "$1" rgb:- 2>/dev/null | md5sum; }

# wait_rows WINDOW HEIGHT MORE_THAN: waits (up to 20 s) until more than
# MORE_THAN pixel rows are lit and the window looked the same three times in
# a row; prints lit_rows's answer, or fails.
wait_rows() {
    local last="" same=0 now
    for _ in $(seq 1 100); do
        kill -0 "$TOOL_PID" 2>/dev/null || { log "the tool ended early"; return 1; }
        now=$(lit_rows "$1" "$2")
        if [ "${now% *}" -gt "$3" ] && [ "$now" = "$last" ]; then
            same=$((same + 1))
            [ $same -lt 2 ] || { echo "$now"; return 0; }
        else
            same=0
        fi
        last=$now
        sleep 0.2
    done
    log "the console did not settle (lit rows, lowest: ${last:-none})"
    return 1
}

wine "$TOOL_DIR/dllpeek.exe" "$(wine_path "$DLL")" </dev/null >"$SHOT_DIR/tool.log" 2>&1 &
TOOL_PID=$!

# The console host's window, once it is shown.
WINDOW=""
for _ in $(seq 1 150); do
    WINDOW=$(xdotool search --onlyvisible --class conhost.exe 2>/dev/null | head -n 1) || true
    [ -z "$WINDOW" ] || break
    kill -0 "$TOOL_PID" 2>/dev/null || { log "the tool ended before its console showed"; exit 1; }
    sleep 0.2
done
[ -n "$WINDOW" ] || { log "no console window appeared"; exit 1; }
read -r WIDTH HEIGHT < <(xdotool getwindowgeometry "$WINDOW" |
    awk '/Geometry:/ { split($2, g, "x"); print g[1], g[2] }')

# The listing and the prompt, then the name and Enter. Keys sent to a
# window without the focus are lost: the focus is set first, and the name
# typed again (at most twice more) while its echo does not show.
listed=$(wait_rows "$WINDOW" "$HEIGHT" 0)
before=$(window_sum "$WINDOW")
echoed=""
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool type --delay 40 "$FUNCTION"
    for _ in $(seq 1 25); do
        [ "$(window_sum "$WINDOW")" = "$before" ] || { echoed=1; break; }
        sleep 0.2
    done
    [ -z "$echoed" ] || break
    log "the typed name did not show (try $attempt)"
done
[ -n "$echoed" ] || exit 1
xdotool key Return
shown=$(wait_rows "$WINDOW" "$HEIGHT" "${listed% *}")
# A call gives two rows below the prompt, the result and the line that asks
# for Enter; a name that is no function, one row.
ROW=$((HEIGHT / CELLS_ROWS))
LOWEST=${shown#* }
if [ $((LOWEST / ROW)) != $((${listed#* } / ROW + 2)) ]; then
    log "no result below the prompt: is $FUNCTION a function of $DLL?"
    exit 1
fi

# The rows down to the last one with text and one empty row below it, as
# the first row of the listing is empty, within a black margin; 16 colours
# keep the file small.
CROP=$(((LOWEST / ROW + 2) * ROW))
[ $CROP -le "$HEIGHT" ] || CROP=$HEIGHT
import -window "$WINDOW" png:- |
    convert png:- -crop "${WIDTH}x$CROP+0+0" +repage -bordercolor black -border 8 \
        -strip -colors 16 "PNG8:$OUT"
log "wrote $OUT ($(stat -c %s "$OUT") bytes)"

# The final Enter; the tool ends by itself.
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 50); do
    kill -0 "$TOOL_PID" 2>/dev/null || break
    sleep 0.2
done
wait "$TOOL_PID" 2>/dev/null || true

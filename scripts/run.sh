#!/usr/bin/env bash
# Builds the tool alone and starts it under Wine on the user's X display, in a
# Wine prefix of its own (build/run-prefix) with Wine's default settings.
# TOOL names the exe to build and start: dllpeek (the default, 32-bit DLLs)
# or dllpeek64 (64-bit DLLs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TOOL=${TOOL:-dllpeek}
case $TOOL in
    dllpeek) TREE=$BUILD TOOLCHAIN=i686 ;;
    dllpeek64) TREE=$BUILD64 TOOLCHAIN=x86_64 ;;
    *) echo "TOOL must be dllpeek or dllpeek64, not '$TOOL'" >&2; exit 2 ;;
esac
PREFIX_DIR=$BUILD/run-prefix
export WINEPREFIX=$PREFIX_DIR

# Whether DISPLAY names an X server that answers. xset asks the server with
# the user's credentials; where it is not installed, the X connection set-up
# is sent by hand (perl is part of every Debian system) to the display's
# socket, the file and then the abstract one for a local display, or to TCP
# port 6000 + n, and any answer counts: refused credentials would be xset's
# and Wine's affair, but a display with nothing behind it gives no answer.
display_answers() {
    if command -v xset >/dev/null 2>&1; then
        timeout 5 xset -display "$1" q >/dev/null 2>&1
        return
    fi
    local host=${1%:*} number=${1##*:}
    number=${number%%.*}
    case $number in '' | *[!0-9]*) return 1 ;; esac
    [ "$host" = unix ] && host=""
    timeout 5 perl -MIO::Socket::UNIX -MIO::Socket::INET -e '
        my ($host, $n) = @ARGV;
        my @peers = $host eq "" ? ("/tmp/.X11-unix/X$n", "\0/tmp/.X11-unix/X$n")
                                : ("$host:" . (6000 + $n));
        for my $peer (@peers) {
            my $s = $host eq "" ? IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => $peer)
                                : IO::Socket::INET->new(PeerAddr => $peer);
            next unless $s;
            # Little-endian, protocol 11.0, no authorisation.
            print $s pack("A1 x v v v v x2", "l", 11, 0, 0, 0);
            $s->flush;
            exit 0 if sysread($s, my $reply, 1) == 1;
        }
        exit 1;' "$host" "$number" 2>/dev/null
}

if [ -z "${DISPLAY:-}" ]; then
    echo "No X display: the tool shows a file dialog and a console window, so it needs one." >&2
    echo "Set DISPLAY (or run it inside a desktop session) and try again." >&2
    exit 1
fi
if ! display_answers "$DISPLAY"; then
    echo "The X display '$DISPLAY' cannot be reached: no X server answers there." >&2
    echo "Start one, or set DISPLAY to one that runs, and try again." >&2
    exit 1
fi

ensure_packages run
mkdir -p "$TREE"
# An existing build folder keeps its configuration (the test command's
# included); a new one is configured without the tests, which need packages
# that running does not.
if [ ! -f "$TREE/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$TREE" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-$TOOLCHAIN.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DDLLPEEK_TESTS=OFF >"$TREE/configure.log" 2>&1 ||
        { cat "$TREE/configure.log"; exit 1; }
fi
cmake --build "$TREE" --target dllpeek >"$TREE/run-build.log" 2>&1 ||
    { cat "$TREE/run-build.log"; exit 1; }

if [ ! -f "$PREFIX_DIR/.dllpeek-ready" ]; then
    log "creating the Wine prefix in $PREFIX_DIR (once; it takes a while)"
    rm -rf "$PREFIX_DIR"
    wineboot -i </dev/null >"$BUILD/run-wineboot.log" 2>&1 ||
        { cat "$BUILD/run-wineboot.log"; exit 1; }
    wineserver -w
    touch "$PREFIX_DIR/.dllpeek-ready"
fi
if [ "$TOOL" = dllpeek64 ]; then
    # Started straight from a shell, a 64-bit GUI exe would sit on a hidden
    # console; through start /wait it has none, as on Windows.
    exec wine start /wait /unix "$TREE/app/$TOOL.exe" "$@"
fi
exec wine "$TREE/app/$TOOL.exe" "$@"

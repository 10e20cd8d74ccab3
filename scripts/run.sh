#!/usr/bin/env bash
# Builds the two exes of the tool and starts dllpeek.exe from the folder
# that holds both (build/tool) under Wine on the user's X display, in a Wine
# prefix of its own (build/run-prefix) with Wine's default settings. Either
# kind of DLL may be chosen: dllpeek.exe hands a 64-bit one to dllpeek64.exe
# beside it. Arguments go on to the tool: a DLL's path skips the file dialog.
# TOOL=dllpeek64 starts dllpeek64.exe instead.
set -euo pipefail
# The tool runs as in a user's prefix: without the DLL overrides that the
# other scripts give Wine (Mono and Gecko disabled, under which Wine's own
# mscoree.dll and mshtml.dll would list nothing), with the user's own if
# any are set.
USER_OVERRIDES=${WINEDLLOVERRIDES-}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [ -n "$USER_OVERRIDES" ]; then
    export WINEDLLOVERRIDES=$USER_OVERRIDES
else
    unset WINEDLLOVERRIDES
fi

TOOL=${TOOL:-dllpeek}
case $TOOL in
    dllpeek | dllpeek64) ;;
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
build_tools

# Wine's default settings: nothing is set in this prefix.
make_prefix "$BUILD/run-wineboot.log"
# Started straight from a shell, a 64-bit exe sits on a hidden console of
# Wine's; the tool lets go of it and opens its own.
exec wine "$TOOL_DIR/$TOOL.exe" "$@"

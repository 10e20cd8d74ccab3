# Shared by the scripts: installs what is missing, configures
# and builds, and prepares the Wine prefix inside the build tree.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
PREFIX_DIR=$BUILD/wineprefix
export WINEPREFIX=$PREFIX_DIR
source "$ROOT/scripts/wine_env.sh"

log() { printf '== %s\n' "$*" >&2; }

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else log "need root (or sudo) to run: $*"; return 1
    fi
}

# Debian packages, and the file that shows each one is there: what building
# and running the tool needs, and what only the tests and benchmarks need.
RUN_PACKAGES="cmake:/usr/bin/cmake ninja-build:/usr/bin/ninja
g++-mingw-w64-i686:/usr/bin/i686-w64-mingw32-g++-posix
g++-mingw-w64-x86-64:/usr/bin/x86_64-w64-mingw32-g++-posix
wine:/usr/bin/wine wine64:/usr/lib/wine/wine64 wine32:i386:/usr/lib/wine/wine"
TEST_PACKAGES="xvfb:/usr/bin/Xvfb googletest:/usr/src/googletest/CMakeLists.txt
clang:/usr/bin/clang clang-format:/usr/bin/clang-format
python3-pefile:/usr/lib/python3/dist-packages/pefile.py
libz-mingw-w64:/usr/x86_64-w64-mingw32/lib/zlib1.dll
libgcrypt-mingw-w64-dev:/usr/x86_64-w64-mingw32/bin/libgcrypt-20.dll
libgpg-error-mingw-w64-dev:/usr/x86_64-w64-mingw32/bin/libgpg-error-0.dll"
# What scripts/screenshot.sh needs besides the run set: a display, keys and
# the picture.
SCREENSHOT_PACKAGES="xvfb:/usr/bin/Xvfb xdotool:/usr/bin/xdotool imagemagick:/usr/bin/import"

# ensure_packages [run | screenshot]: the run set alone or with the
# screenshot's, or without an argument the run and test sets.
ensure_packages() {
    local missing="" entry pkg file list=$RUN_PACKAGES
    case ${1:-} in
        run) ;;
        screenshot) list="$RUN_PACKAGES $SCREENSHOT_PACKAGES" ;;
        *) list="$RUN_PACKAGES $TEST_PACKAGES" ;;
    esac
    for entry in $list; do
        pkg=${entry%:*}; file=${entry##*:}
        [ -e "$file" ] || missing="$missing $pkg"
    done
    # libFuzzer and the sanitizer runtimes come apart from clang itself.
    if [ -z "${1:-}" ] &&
        ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
        missing="$missing libclang-rt-dev"
    fi
    [ -z "$missing" ] && return 0
    log "installing:$missing"
    case " $missing " in
        *i386*) dpkg --print-foreign-architectures | grep -qx i386 ||
                    as_root dpkg --add-architecture i386 ;;
    esac
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
}

# The clang flags of every native build of the pure code, the tables of
# native_tests.sh and the targets of fuzz.sh (which adds libFuzzer): no
# Windows header, warnings are errors, and AddressSanitizer and
# UndefinedBehaviorSanitizer end the run at their first finding.
NATIVE_CXXFLAGS=(-std=c++17 -O1 -g -fno-omit-frame-pointer -Wall -Wextra -Werror
                 -fsanitize=address,undefined -fno-sanitize-recover=all -I"$ROOT")

# Two trees, one per architecture: $BUILD holds the 32-bit tool dllpeek.exe,
# $BUILD64 the 64-bit dllpeek64.exe. Both run their tests in the one prefix
# $PREFIX_DIR, whose 32-bit and 64-bit sides serve the two.
BUILD64=$BUILD/x64

# Both trees put their exe into one folder, where each finds its twin.
TOOL_DIR=$BUILD/tool

# cmake_configure TREE ARGUMENT...: CMake's output goes to TREE/configure.log
# and is shown when it fails.
cmake_configure() {
    local tree=$1
    shift
    cmake -S "$ROOT" -B "$tree" "$@" >"$tree/configure.log" 2>&1 ||
        { cat "$tree/configure.log"; return 1; }
}

# configure_tree TOOLCHAIN TREE ARGUMENT...: a tree for one toolchain (i686,
# x86_64), built for size, its exe going to $TOOL_DIR.
configure_tree() {
    local toolchain=$1 tree=$2
    shift 2
    cmake_configure "$tree" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-$toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DTOOL_DIR="$TOOL_DIR" "$@"
}

configure_and_build() { # toolchain, tree
    configure_tree "$1" "$2" -DDLLPEEK_TESTS=ON -DWINE_PREFIX="$PREFIX_DIR"
    cmake --build "$2" --parallel
}

# The two exes alone, into $TOOL_DIR, for the run and package commands. An
# existing build folder keeps its configuration (the test command's
# included); a new one is configured without the tests, which need packages
# that running does not.
build_tool() { # toolchain, tree
    mkdir -p "$2"
    if [ ! -f "$2/CMakeCache.txt" ]; then
        configure_tree "$1" "$2" -DDLLPEEK_TESTS=OFF || return 1
    elif ! grep -qx "TOOL_DIR:PATH=$TOOL_DIR" "$2/CMakeCache.txt"; then
        cmake_configure "$2" -DTOOL_DIR="$TOOL_DIR" || return 1
    fi
    cmake --build "$2" --target dllpeek >"$2/tool-build.log" 2>&1 ||
        { cat "$2/tool-build.log"; return 1; }
}
build_tools() {
    build_tool i686 "$BUILD"
    build_tool x86_64 "$BUILD64"
}

build_project() {
    mkdir -p "$BUILD" "$BUILD64"
    configure_and_build i686 "$BUILD"
    configure_and_build x86_64 "$BUILD64"
}

XVFB_PID=""
WINESERVER_STARTED=""

# start_xvfb [SCREEN]: Xvfb on the first free display number, its screen
# SCREEN (1280x1024x24); DISPLAY is set for what follows. Two runs may race
# for the same number: the loser's Xvfb exits, and it tries the next one.
start_xvfb() {
    local n=90 i screen=${1:-1280x1024x24}
    while [ $n -lt 190 ]; do
        if [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; then n=$((n + 1)); continue; fi
        Xvfb :$n -screen 0 "$screen" -nolisten tcp </dev/null >"$BUILD/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for i in $(seq 1 100); do
            kill -0 $XVFB_PID 2>/dev/null || break
            if [ -e /tmp/.X11-unix/X$n ]; then export DISPLAY=:$n; return 0; fi
            sleep 0.1
        done
        kill $XVFB_PID 2>/dev/null || true
        wait $XVFB_PID 2>/dev/null || true
        XVFB_PID=""
        n=$((n + 1))
    done
    log "Xvfb did not start"; cat "$BUILD/xvfb.log"; return 1
}

# A persistent wineserver makes each process start cheap. Its standard
# streams go to /dev/null, or the shell that started it never returns.
# It refuses to start (exit 2) while another one serves the same prefix,
# such as one left by an earlier run that was killed: say so, or the run
# would end with nothing but a failed phase.
start_wineserver() {
    local status=0
    wineserver -p </dev/null >/dev/null 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        log "wineserver -p failed (exit $status); if one still serves $WINEPREFIX, end it:"
        log "    WINEPREFIX=$WINEPREFIX wineserver -k"
        return 1
    fi
    WINESERVER_STARTED=1
}

stop_services() {
    if [ -n "$WINESERVER_STARTED" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        WINESERVER_STARTED=""
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}

wine_reg() { wine reg add "$@" /f >/dev/null 2>&1; }

# make_prefix LOG [SETTINGS]: the Wine prefix named by WINEPREFIX, made once
# and kept in the build tree; wineboot's output goes to LOG and is shown when
# it fails. SETTINGS, a function, sets in the new prefix what it needs
# besides Wine's defaults.
make_prefix() {
    [ ! -f "$WINEPREFIX/.dllpeek-ready" ] || return 0
    log "creating the Wine prefix in $WINEPREFIX (once; it takes a while)"
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >"$1" 2>&1 || { cat "$1"; return 1; }
    [ -z "${2:-}" ] || "$2"
    wineserver -w
    touch "$WINEPREFIX/.dllpeek-ready"
}

# What the tests' prefix needs.
test_prefix_settings() {
    # Without a window manager every hidden managed window costs a 2 s wait.
    wine_reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
    # A crash ends the process with its exception code instead of a dialog.
    wine_reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
    # New consoles: a buffer of 80 x 300 cells with a window of 80 x 25.
    wine_reg 'HKCU\Console' /v ScreenBufferSize /t REG_DWORD /d 0x012c0050
    wine_reg 'HKCU\Console' /v WindowSize /t REG_DWORD /d 0x00190050
}

# The tests' prefix, $PREFIX_DIR.
prepare_prefix() { make_prefix "$BUILD/wineboot.log" test_prefix_settings; }

# What the test and benchmark commands need before they run anything: the
# packages, the build, and Xvfb, the prefix and a wineserver, stopped again
# when the calling script exits.
build_and_start_services() {
    ensure_packages
    mkdir -p "$BUILD"
    build_project
    trap stop_services EXIT
    start_xvfb
    prepare_prefix
    start_wineserver
}

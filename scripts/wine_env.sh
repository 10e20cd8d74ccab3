# Wine's environment for every program this project runs under Wine, and
# the one conversion of a Unix path to the path Wine shows for it. Sourced
# (POSIX sh) by scripts/common.sh, the build tree's wine-run and the test
# scripts; a value already in the environment is kept.
export WINEDEBUG="${WINEDEBUG:--all}"
# Never let Wine offer to install Mono or Gecko: those are dialogs nobody answers.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Wine maps "/" to drive Z:, so "/x/y" is "Z:\x\y".
wine_path() { printf 'Z:%s' "$1" | tr / '\\'; }

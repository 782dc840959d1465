#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a Wine prefix of the build
# tree: the emulator that the Windows build gives CTest.
#
#   scripts/wine-run.sh <wine prefix> <program.exe> [arguments...]
#   scripts/wine-run.sh <wine prefix> --start    (prefix and wineserver only)
#   scripts/wine-run.sh <wine prefix> --stop     (ends the prefix's wineserver)
#
# The prefix is created on first use (about 15 s). A persistent wineserver
# keeps every later start well under a second; --stop ends it.
set -euo pipefail

export WINEPREFIX="$1"; shift
# Quiet, but for the errors that stop a program before it runs: the address
# space (virtual) and the loading of its DLLs (module).
export WINEDEBUG=-all,err+virtual,err+module
export WINEARCH=win64
# No Mono or Gecko installer dialogs, no desktop integration.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Debian's wine64 package keeps its programs out of PATH.
export PATH="$PATH:/usr/lib/wine"
wine="$(command -v wine64 || command -v wine)"
wineserver="$(command -v wineserver)"

if [[ "${1:-}" == "--stop" ]]; then
    [[ -d "$WINEPREFIX" ]] && "$wineserver" -k 2>/dev/null || true
    exit 0
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    # Processes that outlive this block must not inherit the lock.
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
        "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&-
        "$wineserver" -w 9>&-
    fi
    # Exits at once (status 2) when the prefix's server already runs. A new
    # server gets Wine's own processes (services, device drivers) started
    # here, with no standard streams: they live as long as the server, and a
    # test runner would wait for the end of any output stream they held.
    if "$wineserver" -p </dev/null >/dev/null 2>&1 9>&-; then
        "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$WINEPREFIX.lock"

if [[ "${1:-}" == "--start" ]]; then
    exit 0
fi

exec "$wine" "$@"

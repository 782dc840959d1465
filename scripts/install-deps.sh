#!/usr/bin/env bash
# Installs what building and testing Selvora needs on Debian 12. Idempotent:
# packages already present are left alone. Needs root (or sudo) only when
# something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    clang libfuzzer-14-dev
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    libebur128-dev libfftw3-dev
    xvfb xauth fonts-liberation
    ardour
)

# The Windows cross build and Wine for its tests. Optional: where they cannot
# be installed, the Windows tests are skipped. Wine needs its preloader (only
# recommended by wine64): without it the kernel places Wine's heap at random
# anywhere in the gigabyte above the loader, and about one start in 8000 finds
# it over the fixed address of Windows' shared user data and fails.
windows_packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine64 wine64-preloader
)

missing_of() {
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            echo "$p"
        fi
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")

if ((${#missing[@]} + ${#missing_windows[@]} == 0)); then
    exit 0
fi

echo "installing: ${missing[*]} ${missing_windows[*]}"
if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
elif ((${#missing[@]} == 0)); then
    echo "no root rights to install ${missing_windows[*]}: the Windows tests will be skipped" >&2
    exit 0
else
    echo "missing packages (${missing[*]}) and no root rights to install them" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
if ((${#missing[@]} > 0)); then
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ((${#missing_windows[@]} > 0)); then
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing_windows[@]}" ||
        echo "could not install ${missing_windows[*]}: the Windows tests will be skipped" >&2
fi

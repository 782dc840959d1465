# Shared settings of the build scripts (sourced, not run).
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${SELVORA_BUILD_ROOT:-$repo_root/build}"
jobs="${SELVORA_JOBS:-$(nproc)}"

# ccache when present; object files do not depend on the build folder.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_NOHASHDIR=1
    export CCACHE_BASEDIR="$repo_root"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The X server of the GUI and host tests. Without -noreset Xvfb resets each
# time its last client leaves, and a test process that connects during the
# reset loses its connection (or dies of SIGPIPE writing to it).
xvfb_server_args="-screen 0 1280x1024x24 -noreset"

generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

# configure <build dir> <cmake options...>
configure() {
    local dir="$1"; shift
    cmake -S "$repo_root" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

# True when the Windows cross build can run: MinGW-w64 (POSIX threads) and Wine.
windows_toolchain_available() {
    command -v x86_64-w64-mingw32-g++-posix >/dev/null &&
        { command -v wine64 >/dev/null || [[ -x /usr/lib/wine/wine64 ]]; }
}

# configure_windows <build dir> <cmake options...>: a cross build tree for
# 64-bit Windows, with the libraries of scripts/windows-deps.sh.
configure_windows() {
    local dir="$1"; shift
    "$repo_root/scripts/windows-deps.sh" "$build_root/win-deps"
    configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DSELVORA_WINDOWS_DEPS="$build_root/win-deps/prefix" "$@"
}

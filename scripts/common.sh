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

generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi

# configure <build dir> <cmake options...>
configure() {
    local dir="$1"; shift
    cmake -S "$repo_root" -B "$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
}

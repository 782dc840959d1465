#!/usr/bin/env bash
# Cross-builds the libraries that Debian does not package for MinGW-w64 and
# that the Windows build needs, as static libraries in one prefix:
#  - libpng and libjpeg, which JUCE's image loaders use (Debian's JUCE has
#    its bundled copies removed), from Debian's source packages;
#  - GoogleTest, from the sources that libgtest-dev ships.
# zlib comes from libz-mingw-w64-dev.
#
#   scripts/windows-deps.sh <dependency folder>
#
# Prints nothing on success; the prefix is <dependency folder>/prefix. A
# library already in the prefix is not built again.
set -euo pipefail
source "$(dirname "$0")/common.sh"

deps="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$deps/prefix"
toolchain="$repo_root/cmake/toolchains/mingw-w64-x86_64.cmake"
mingw_root=/usr/x86_64-w64-mingw32

# cross_cmake <name> <source dir> <cmake options...>: configure, build and install.
cross_cmake() {
    local name="$1" source="$2"; shift 2
    local build="$deps/build/$name"
    cmake -S "$source" -B "$build" "${generator[@]}" "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    cmake --install "$build" >/dev/null
}

# Debian source packages through a private apt state, so that the machine's
# own apt configuration stays as it is.
fetch_sources() {
    local apt="$deps/apt"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
    {
        if [[ -f /etc/apt/sources.list ]]; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list
        fi
    } > "$apt/sources.list.d/deb-src.list"
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$f" ]] && sed 's/^Types: *deb$/Types: deb-src/' "$f" > "$apt/sources.list.d/$(basename "$f")"
    done
    local options=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
                   -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
                   -o APT::Sandbox::User=root)
    apt-get "${options[@]}" update >/dev/null
    (cd "$deps/src" && apt-get "${options[@]}" source --download-only "$@" >/dev/null)
}

# unpack <source package>: the upstream tarball, unpacked once; prints its folder.
unpack() {
    local tarball
    tarball="$(ls "$deps/src/$1"_*.orig.tar.* | head -n 1)"
    local folder="$deps/src/$1"
    if [[ ! -d "$folder" ]]; then
        mkdir -p "$folder"
        tar -xf "$tarball" -C "$folder" --strip-components=1
    fi
    echo "$folder"
}

if ! ls "$deps/src/libpng1.6"_*.orig.tar.* "$deps/src/libjpeg-turbo"_*.orig.tar.* >/dev/null 2>&1; then
    # The release's own versions: security mirrors do not always carry sources.
    release="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    fetch_sources "libpng1.6/$release" "libjpeg-turbo/$release"
fi

if [[ ! -f "$prefix/lib/libpng16.a" ]]; then
    cross_cmake libpng "$(unpack libpng1.6)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_INCLUDE_DIR="$mingw_root/include" -DZLIB_LIBRARY="$mingw_root/lib/libz.a"
fi

if [[ ! -f "$prefix/lib/libjpeg.a" ]]; then
    jpeg_source="$(unpack libjpeg-turbo)"
    jpeg_build="$deps/build/libjpeg"
    cmake -S "$jpeg_source" -B "$jpeg_build" "${generator[@]}" "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -Wno-dev >/dev/null
    cmake --build "$jpeg_build" -j "$jobs" --target jpeg-static >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$jpeg_build/libjpeg.a" "$prefix/lib/libjpeg.a"
    # JUCE reads the library's internals (jpegint.h) and includes the headers
    # inside a namespace after <windows.h>: the configuration header must
    # declare `boolean` there too, not skip it because rpcndr.h already has.
    # Both are unsigned char, so the structure layouts stay the library's.
    sed '/__RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$jpeg_build/jconfig.h" > "$prefix/include/jconfig.h"
    grep -qx 'typedef unsigned char boolean;' "$prefix/include/jconfig.h"
    cp "$jpeg_source/jpeglib.h" "$jpeg_source/jmorecfg.h" "$jpeg_source/jerror.h" "$jpeg_source/jpegint.h" \
       "$prefix/include/"
fi

if [[ ! -f "$prefix/lib/libgtest.a" ]]; then
    cross_cmake googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
fi

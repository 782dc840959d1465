# Cross-compilation for 64-bit Windows with Debian's MinGW-w64 GCC (the
# variant with POSIX threads, which std::thread needs).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#         [-DSELVORA_WINDOWS_DEPS=<prefix of cross-built libpng, libjpeg, GoogleTest>]
#
# Binaries are linked statically: they import only Windows system DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SELVORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SELVORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SELVORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SELVORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${SELVORA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${SELVORA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

# Libraries and packages come from the MinGW root and from the prefix of our
# own cross-built dependencies; programs (juceaide among them) from the host.
set(SELVORA_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${SELVORA_MINGW_TRIPLET})
if(SELVORA_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${SELVORA_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE is the host's copy of its CMake support and module sources.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

# No DLLs of the C++ runtime, libgcc or winpthread next to the binaries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

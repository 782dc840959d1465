# Windows specifics of the build (the MinGW-w64 cross build; see
# cmake/toolchains/mingw-w64-x86_64.cmake). Included before any target exists.
#
#  - JUCE's image loaders use libpng and libjpeg, which are linked
#    statically from SELVORA_WINDOWS_DEPS (scripts/windows-deps.sh builds
#    them), with zlib from the MinGW root.
#  - Test programs run under Wine: scripts/wine-run.sh is the emulator that
#    CTest and GoogleTest's test discovery put in front of every program.

if(NOT SELVORA_WINDOWS_DEPS)
    message(FATAL_ERROR "The Windows build needs -DSELVORA_WINDOWS_DEPS=<prefix> (scripts/windows-deps.sh)")
endif()

find_library(SELVORA_WINDOWS_PNG NAMES libpng16.a REQUIRED)
find_library(SELVORA_WINDOWS_JPEG NAMES libjpeg.a REQUIRED)
find_library(SELVORA_WINDOWS_ZLIB NAMES libz.a REQUIRED)

add_library(selvora_windows_image_codecs INTERFACE)
target_include_directories(selvora_windows_image_codecs INTERFACE "${SELVORA_WINDOWS_DEPS}/include")
target_link_libraries(selvora_windows_image_codecs INTERFACE
    "${SELVORA_WINDOWS_PNG}" "${SELVORA_WINDOWS_JPEG}" "${SELVORA_WINDOWS_ZLIB}")

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(SELVORA_WINE NAMES wine64 wine PATHS /usr/lib/wine)
    if(SELVORA_WINE)
        set(SELVORA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the test programs")
        set(CMAKE_CROSSCOMPILING_EMULATOR
            "${PROJECT_SOURCE_DIR}/scripts/wine-run.sh;${SELVORA_WINEPREFIX}")
    endif()
endif()

# Gives a MODULE or SHARED target a plain DLL name: MinGW would prefix "lib".
function(selvora_windows_dll_name target)
    set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()

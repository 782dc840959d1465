# Runs selvora-render on one build of the plug-in and checks that it loaded
# Selvora by Quenwick in the expected format and rendered finite, audible
# output into a WAV file.
#
#   cmake -DRENDER=<selvora-render> -DFORMAT=VST|VST3|LV2 -DPLUGIN=<file or URI>
#         [-DLV2_PATH=<folder of LV2 bundles>] -DOUT=<wav> -P RunRender.cmake

set(arguments --expect-sound)
if(FORMAT STREQUAL "LV2")
    file(REAL_PATH "${LV2_PATH}" lv2_path)
    list(APPEND arguments --lv2-path "${lv2_path}")
    set(plugin "${PLUGIN}")
else()
    file(REAL_PATH "${PLUGIN}" plugin)
endif()

file(REMOVE "${OUT}")
execute_process(
    COMMAND "${RENDER}" "${plugin}" ${arguments} --out "${OUT}" --block 64
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
message("${output}")

if(NOT result EQUAL 0)
    message(FATAL_ERROR "selvora-render failed (${result}):\n${errors}")
endif()
if(NOT output MATCHES "plug-in: +Selvora \\(${FORMAT}, Quenwick\\)")
    message(FATAL_ERROR "selvora-render did not load Selvora by Quenwick as ${FORMAT}")
endif()
if(NOT output MATCHES "nan/inf: +0 of [1-9]")
    message(FATAL_ERROR "the output has non-finite samples")
endif()

file(SIZE "${OUT}" size)
if(size LESS 100000)
    message(FATAL_ERROR "${OUT} holds only ${size} bytes")
endif()

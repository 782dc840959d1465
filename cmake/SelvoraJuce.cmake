# JUCE as used by Selvora.
#
# The instrument's own code lives in the static library `selvora_engine`,
# compiled against JUCE's headers only. JUCE's module sources are compiled by
# the final binaries: the plug-in target compiles its own copy (with the
# plug-in client), and `selvora_juce` is a ready-made copy for test programs
# and tools. Every one of them gets the same configuration switches from
# `selvora_juce_config`, so that classes have one layout across the program.

find_package(JUCE CONFIG REQUIRED)

if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/SelvoraWindows.cmake")
endif()

# Modules the engine uses (headers) and that `selvora_juce` compiles.
set(SELVORA_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_processors)

add_library(selvora_juce_config INTERFACE)
target_compile_definitions(selvora_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

if(TARGET selvora_windows_image_codecs)
    target_link_libraries(selvora_juce_config INTERFACE selvora_windows_image_codecs)
endif()

# Gives a target JUCE's include path and module switches without compiling
# any module source into it.
function(selvora_use_juce_headers target)
    get_target_property(type ${target} TYPE)
    set(scope PUBLIC)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} "${JUCE_MODULES_DIR}")
    set(available "")
    foreach(module IN LISTS SELVORA_JUCE_MODULES)
        list(APPEND available JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_definitions(${target} ${scope}
        ${available}
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
    target_link_libraries(${target} ${scope} selvora_juce_config)
endfunction()

# JUCE's module code for test programs and tools that link the engine.
add_library(selvora_juce STATIC)
target_link_libraries(selvora_juce PUBLIC selvora_juce_config)
foreach(module IN LISTS SELVORA_JUCE_MODULES)
    target_link_libraries(selvora_juce PRIVATE juce::${module})
endforeach()
target_compile_definitions(selvora_juce PRIVATE JUCE_STANDALONE_APPLICATION=0)
# Debian's JUCE decodes images with the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(selvora_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
selvora_use_juce_headers(selvora_juce)
set_target_properties(selvora_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

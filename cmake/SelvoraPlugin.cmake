# The plug-in binaries: VST 2 (through our own ABI header in platform/),
# VST 3, LV2 and a standalone application, all around the same engine. The
# Windows build makes the VST 2 DLL and the VST 3 bundle only.

if(WIN32)
    set(SELVORA_PLUGIN_FORMATS VST VST3)
else()
    set(SELVORA_PLUGIN_FORMATS VST VST3 LV2 Standalone)
endif()

juce_set_vst2_sdk_path("${PROJECT_SOURCE_DIR}/platform/vst2")

set(SELVORA_LV2_URI "https://quenwick.example/plugins/selvora")

juce_add_plugin(Selvora
    PRODUCT_NAME "Selvora"
    COMPANY_NAME "Quenwick"
    VERSION 1.2.4
    PLUGIN_MANUFACTURER_CODE Qnwk
    PLUGIN_CODE Svra
    DESCRIPTION "Selvora Virtual Instrument"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST2_CATEGORY kPlugCategSynth
    VST3_CATEGORIES Instrument Synth
    LV2URI "${SELVORA_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${SELVORA_PLUGIN_FORMATS})

target_sources(Selvora PRIVATE $<TARGET_OBJECTS:selvora_engine_objects>)
target_compile_definitions(Selvora PUBLIC
    JucePlugin_LV2URI="${SELVORA_LV2_URI}")
target_link_libraries(Selvora
    PRIVATE
        selvora_engine_usage
        juce::juce_gui_extra
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
if(TARGET Selvora_Standalone)
    target_link_libraries(Selvora PRIVATE juce::juce_audio_utils juce::juce_audio_devices)
endif()

# Our own VST 2 entry point wraps JUCE's (platform/Vst2EntryPoint.cpp).
math(EXPR SELVORA_VST2_VENDOR_VERSION
    "${PROJECT_VERSION_MAJOR} * 100 + ${PROJECT_VERSION_MINOR} * 10 + ${PROJECT_VERSION_PATCH}")
target_sources(Selvora_VST PRIVATE "${PROJECT_SOURCE_DIR}/platform/Vst2EntryPoint.cpp")
target_compile_definitions(Selvora_VST PRIVATE
    VSTPluginMain=selvoraJuceVstEntry
    SELVORA_VST2_VENDOR_VERSION=${SELVORA_VST2_VENDOR_VERSION})
if(WIN32)
    selvora_windows_dll_name(Selvora_VST)
endif()

# Template statics must not become GNU unique symbols: those are bound
# process-wide, across every library that defines them, so another JUCE
# plug-in in the same host would share them with this one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
    foreach(target Selvora Selvora_VST Selvora_VST3 Selvora_LV2)
        target_compile_options(${target} PRIVATE -fno-gnu-unique)
    endforeach()
endif()

# Once loaded, the plug-in library stays mapped until the host process ends.
# JUCE's threads are detached: a stopped one still runs the last few
# instructions of its entry function after the instance that stopped it has
# gone, and a host that unloads the library at that moment (as scanners do
# between two instances) would have it return into unmapped code.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(target Selvora_VST Selvora_VST3 Selvora_LV2)
        if(TARGET ${target})
            target_link_options(${target} PRIVATE "LINKER:-z,nodelete")
        endif()
    endforeach()
endif()

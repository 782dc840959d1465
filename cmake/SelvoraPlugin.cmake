# The plug-in binaries: VST 2 (through our own ABI header in platform/),
# VST 3, LV2 and a standalone application, all around the same engine.

juce_set_vst2_sdk_path("${PROJECT_SOURCE_DIR}/platform/vst2")

set(SELVORA_LV2_URI "urn:quenwick:selvora")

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
    FORMATS VST VST3 LV2 Standalone)

target_sources(Selvora PRIVATE $<TARGET_OBJECTS:selvora_engine_objects>)
target_compile_definitions(Selvora PUBLIC
    JucePlugin_LV2URI="${SELVORA_LV2_URI}")
target_link_libraries(Selvora
    PRIVATE
        selvora_engine_usage
        juce::juce_audio_utils
        juce::juce_audio_devices
        juce::juce_gui_extra
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

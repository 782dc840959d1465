# The parts of selvora-preset-design shared with the bank quality test:
# archetypes, names, measurement, rendering through selvora-render, rules,
# tables and report, plus the engine sources that hold the parameter table and
# the compiled factory bank. An INTERFACE library, so every consumer compiles
# them with its own JUCE build (these need juce_audio_formats, which the
# engine's test JUCE does not have).
if(NOT TARGET selvora_preset_design_units)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SELVORA_EBUR128 REQUIRED IMPORTED_TARGET libebur128)
    pkg_check_modules(SELVORA_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

    add_library(selvora_preset_design_units INTERFACE)
    set(dir "${CMAKE_CURRENT_LIST_DIR}")
    set(root "${dir}/../..")
    target_sources(selvora_preset_design_units INTERFACE
        "${dir}/Archetypes.cpp"
        "${dir}/BankDesigner.cpp"
        "${dir}/BankReport.cpp"
        "${dir}/CompiledBank.cpp"
        "${dir}/Loudness.cpp"
        "${dir}/MeasurementPhrase.cpp"
        "${dir}/PitchEstimate.cpp"
        "${dir}/PresetNames.cpp"
        "${dir}/PresetRenderer.cpp"
        "${dir}/QualityRules.cpp"
        "${dir}/SoundFeatures.cpp"
        "${dir}/Brightness.cpp"
        "${dir}/TableWriter.cpp"
        "${root}/params/ParameterTable.cpp"
        "${root}/state/FactoryPresetTables.cpp"
        "${root}/state/SelvoraPresetProvider.cpp")
    target_include_directories(selvora_preset_design_units INTERFACE "${dir}" "${root}")
    target_link_libraries(selvora_preset_design_units INTERFACE
        PkgConfig::SELVORA_EBUR128
        PkgConfig::SELVORA_FFTW3F
        selvora_juce_config
        juce::juce_audio_formats
        juce::juce_graphics)
endif()

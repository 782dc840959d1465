# The parts of selvora-render that do not depend on a plug-in format:
# options, phrase, block scheduling, play head, offline rendering and
# statistics. An INTERFACE library, so that every consumer compiles them with
# its own JUCE configuration: the tool with its hosting build of JUCE, the
# unit tests with `selvora_juce`.
if(NOT TARGET selvora_render_units)
    add_library(selvora_render_units INTERFACE)
    set(dir "${CMAKE_CURRENT_LIST_DIR}")
    target_sources(selvora_render_units INTERFACE
        "${dir}/MidiBlockScheduler.cpp"
        "${dir}/OfflineRenderer.cpp"
        "${dir}/PhraseSource.cpp"
        "${dir}/RenderOptions.cpp"
        "${dir}/RenderPlayHead.cpp"
        "${dir}/RenderReport.cpp"
        "${dir}/SignalStats.cpp")
    target_include_directories(selvora_render_units INTERFACE "${dir}")
endif()

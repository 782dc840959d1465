#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Quenwick::Render
{

struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::String error;             // why nothing was loaded
};

/** Finds the plug-in named by a VST 2 library path, a VST 3 bundle path or
    an LV2 URI with the formats of formatManager and creates an instance of
    it. When the file holds several plug-ins the first instrument is taken.
    lv2Paths are folders of LV2 bundles searched in addition to the
    system's. The instance's main output is set to stereo when it accepts
    that. */
LoadedPlugin loadPlugin (juce::AudioPluginFormatManager& formatManager,
                         const juce::String& fileOrIdentifier,
                         const juce::StringArray& lv2Paths,
                         double sampleRate,
                         int blockSize);

} // namespace Quenwick::Render

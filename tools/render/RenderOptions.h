#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace Quenwick::Render
{

/** What one run of selvora-render does, as given on its command line. */
struct RenderOptions
{
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    juce::String plugin;                            // .so (VST 2), .vst3 bundle or LV2 URI
    juce::StringArray lv2Paths;                     // extra LV2 bundle folders to search
    juce::File midiFile;                            // empty: the built-in demo phrase
    juce::File outFile;                             // empty: statistics only, no WAV
    juce::File stateFile;                           // empty: keep the plug-in's initial state
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::optional<double> seconds;                  // empty: the phrase plus its release tail
    std::vector<std::pair<int, float>> parameters;  // host parameter index, normalised value
    bool expectSound = false;                       // fail when the output is silent or not finite
};

/** Either options or the reason why the command line was rejected. */
struct ParsedOptions
{
    std::optional<RenderOptions> options;
    juce::String error;
    bool helpRequested = false;
};

/** Reads the arguments that follow the program name. */
ParsedOptions parseRenderOptions (const juce::StringArray& arguments);

/** The text printed for --help and after a rejected command line. */
juce::String renderUsage();

} // namespace Quenwick::Render

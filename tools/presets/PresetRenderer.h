#pragma once

#include "PresetRecord.h"
#include "SoundFeatures.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace Quenwick::PresetDesign
{

/** Where the real plug-in and its command-line host are. */
struct RenderSetup
{
    juce::File renderExecutable;    // selvora-render
    juce::String plugin;            // the plug-in's VST 2 library
    juce::File workDirectory;       // phrase file and temporary renders
    double sampleRate = 44100.0;
    int maxConcurrentRenders = 2;
};

/** The measurement of one preset, or why it could not be measured. */
struct Measurement
{
    std::optional<SoundFeatures> features;
    juce::String error;
};

/** Plays the measurement phrase through the plug-in with selvora-render, one
    child process per preset, with the 121 preset values set as host
    parameters, and measures the output. */
class PresetRenderer
{
public:
    explicit PresetRenderer (RenderSetup setup);

    /** Renders into `wavFile` (kept) and measures; `wavFile` may be empty for a temporary file. */
    Measurement measure (const PresetValues& values, const juce::File& wavFile = {}) const;

    /** Measures every entry, at most setup.maxConcurrentRenders at a time; results in input order. */
    std::vector<Measurement> measureAll (const std::vector<PresetValues>& presets,
                                         const std::function<juce::File (size_t)>& wavFileFor = {}) const;

    /** The arguments after the executable for one render. */
    juce::StringArray makeArguments (const PresetValues& values, const juce::File& wavFile) const;

    const RenderSetup& getSetup() const noexcept { return setup; }

private:
    RenderSetup setup;
    juce::File phraseFile;
    mutable std::atomic<int> nextRenderNumber { 0 };   // names of temporary renders, unique across threads
};

/** Reads a WAV file written by selvora-render. */
std::optional<juce::AudioBuffer<float>> readWavFile (const juce::File& file);

} // namespace Quenwick::PresetDesign

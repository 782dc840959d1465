// selvora-render: loads an instrument plug-in (VST 2, VST 3 or LV2) through
// JUCE's hosting classes, plays a MIDI file or the built-in phrase into it
// offline and reports the level, non-finite samples and CPU cost of the
// output, optionally writing it to a WAV file.

#include "OfflineRenderer.h"
#include "PhraseSource.h"
#include "PluginLoader.h"
#include "RenderOptions.h"
#include "RenderReport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace Quenwick::Render
{
namespace
{
// These values become the process exit status, because main returns whatever render or fail hands
// back. A script can therefore tell a bad command line from a plug-in that did not load or a
// render without sound.
enum ExitCode
{
    exitOk = 0,
    exitBadArguments = 1,
    exitLoadFailed = 2,
    exitInputFailed = 3,
    exitOutputFailed = 4,
    exitNoUsableSound = 5
};

// Returns the code it is given, so that a caller can print the reason and leave with a single
// return statement. Errors go to stderr, which keeps stdout for the report.
int fail (ExitCode code, const juce::String& message)
{
    std::cerr << "selvora-render: " << message << std::endl;
    return code;
}

std::unique_ptr<juce::AudioFormatWriter> openWavWriter (const juce::File& file, double sampleRate, int numChannels)
{
    // A FileOutputStream positions itself at the end of an existing file, so without the deletion
    // the new WAV data would follow the old contents.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return nullptr;

    constexpr int floatBits = 32;
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, floatBits, {}, 0));
    // createWriterFor takes over the stream only when it succeeds. After a null result the
    // unique_ptr still owns the stream and closes it on return.
    if (writer != nullptr)
        stream.release();   // now owned by the writer
    return writer;
}

int render (const RenderOptions& options)
{
    juce::MidiMessageSequence phrase = makeDemoPhrase();
    if (options.midiFile != juce::File())
    {
        auto fromFile = readMidiFile (options.midiFile);
        if (! fromFile)
            return fail (exitInputFailed, "cannot read MIDI file " + options.midiFile.getFullPathName());
        phrase = std::move (*fromFile);
    }

    // The state file is read before any plug-in is loaded, so an unreadable path fails early.
    juce::MemoryBlock state;
    if (options.stateFile != juce::File() && ! options.stateFile.loadFileAsData (state))
        return fail (exitInputFailed, "cannot read state file " + options.stateFile.getFullPathName());

    // Declared before the loaded plug-in, so it is destroyed after the instance it created.
    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();

    auto loaded = loadPlugin (formatManager, options.plugin, options.lv2Paths, options.sampleRate, options.blockSize);
    if (loaded.instance == nullptr)
        return fail (exitLoadFailed, loaded.error);

    auto& plugin = *loaded.instance;

    // The state goes in before the parameter loop, so that values from --param override those
    // stored in the state.
    if (options.stateFile != juce::File())
        plugin.setStateInformation (state.getData(), (int) state.getSize());

    const auto& parameters = plugin.getParameters();
    for (const auto& [index, value] : options.parameters)
    {
        // The option parser accepts digits only, so the index cannot be negative and the upper
        // bound is enough. With 10 parameters, index 9 is the last one accepted. Values are
        // applied in command-line order, so a repeated index ends with its last value.
        if (index >= parameters.size())
            return fail (exitBadArguments, "parameter " + juce::String (index) + " does not exist; the plug-in has "
                                               + juce::String (parameters.size()));
        parameters[index]->setValue (value);
    }

    // Read after loadPlugin, which may have changed the output layout. The WAV file must have as
    // many channels as the blocks handed to the sink.
    const auto numOutputs = plugin.getTotalNumOutputChannels();
    if (numOutputs <= 0)
        return fail (exitLoadFailed, "the plug-in \"" + plugin.getName() + "\" has no audio output");

    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (options.outFile != juce::File())
    {
        // Opened before rendering, so that an unwritable path does not cost a complete render
        // first.
        writer = openWavWriter (options.outFile, options.sampleRate, numOutputs);
        if (writer == nullptr)
            return fail (exitOutputFailed, "cannot write " + options.outFile.getFullPathName());
    }

    RenderSettings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    // An explicit --seconds replaces the computed length. The built-in phrase ends at 4.5 s, so
    // with the 2 s tail it lasts 6.5 s, which is 286650 samples at 44100 Hz.
    const auto seconds = options.seconds.value_or (phraseEndSeconds (phrase) + releaseTailSeconds);
    settings.totalSamples = (juce::int64) std::llround (seconds * options.sampleRate);

    BlockSink sink;
    // Without an output file the sink stays an empty std::function, which renderOffline tests
    // before calling.
    if (writer != nullptr)
        sink = [&writer] (const juce::AudioBuffer<float>& block)
        { return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()); };

    const auto outcome = renderOffline (plugin, phrase, settings, sink);
    // Destroying the writer completes the WAV header and closes the file, which has to happen
    // before the success line below is printed.
    writer.reset();

    RenderSummary summary;
    summary.pluginName = plugin.getName();
    summary.manufacturer = loaded.description.manufacturerName;
    summary.format = loaded.description.pluginFormatName;
    summary.sampleRate = options.sampleRate;
    summary.blockSize = options.blockSize;
    summary.numChannels = numOutputs;
    // Uses the samples actually rendered, so the duration stays right when a failing sink ends the
    // render early.
    summary.audioSeconds = (double) outcome.samplesRendered / options.sampleRate;
    summary.cpuSeconds = outcome.cpuSeconds;
    summary.stats = outcome.stats;
    std::cout << formatReport (summary) << std::flush;

    // Tested after the report is printed, so the measurements remain visible even when the run
    // ends with an error code.
    if (outcome.sinkFailed)
        return fail (exitOutputFailed, "writing " + options.outFile.getFullPathName() + " failed");
    if (options.outFile != juce::File())
        std::cout << "wrote:         " << options.outFile.getFullPathName() << std::endl;
    if (options.expectSound && ! hasUsableSound (outcome.stats))
        return fail (exitNoUsableSound, "expected finite, audible output");
    return exitOk;
}
} // namespace
} // namespace Quenwick::Render

int main (int argc, char* argv[])
{
    using namespace Quenwick::Render;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto parsed = parseRenderOptions (arguments);
    // Tested before the options, because a help request carries no options either and would
    // otherwise be reported as an error.
    if (parsed.helpRequested)
    {
        std::cout << renderUsage();
        return exitOk;
    }
    if (! parsed.options)
    {
        std::cerr << "selvora-render: " << parsed.error << "\n" << renderUsage();
        return exitBadArguments;
    }

    // Created after parsing, so help and rejected command lines do without it. It outlives render
    // and so every plug-in object created there.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    return render (*parsed.options);
}

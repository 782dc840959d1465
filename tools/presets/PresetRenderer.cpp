/*
 * Measures presets by running a command-line host as a child process and analysing the WAV file it
 * writes. The constructor prepares the work directory and the phrase file that the renders read.
 * From then on measure handles one preset from command line to features, and measureAll spreads a
 * list of presets over worker threads that call measure. Failures come back as text in the
 * Measurement beside the results that succeeded.
 */
#include "PresetRenderer.h"

#include "MeasurementPhrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <thread>

namespace Quenwick::PresetDesign
{

namespace
{
/** Shortest text that reads back as the same float. */
juce::String formatValue (float value)
{
    char text[32];
    // Nine significant digits identify a finite float: 0.1f is written as 0.100000001 and reads
    // back as the same value.
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}
} // namespace

std::optional<juce::AudioBuffer<float>> readWavFile (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return std::nullopt;

    juce::WavAudioFormat format;
    // The reader takes ownership of the stream; the true argument has the stream deleted if no
    // reader can be created.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return std::nullopt;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return std::nullopt;
    return audio;
}

// The phrase path is built from the member setup because the parameter has been moved from. This
// relies on setup being declared before phraseFile in the class.
PresetRenderer::PresetRenderer (RenderSetup renderSetup)
    : setup (std::move (renderSetup)),
      phraseFile (setup.workDirectory.getChildFile ("measurement-phrase.mid"))
{
    setup.workDirectory.createDirectory();
    MeasurementPhrase::writeMidiFile (phraseFile);
}

juce::StringArray PresetRenderer::makeArguments (const PresetValues& values, const juce::File& wavFile) const
{
    juce::StringArray arguments { setup.plugin,
                                  "--midi", phraseFile.getFullPathName(),
                                  "--out", wavFile.getFullPathName(),
                                  "--rate", juce::String (setup.sampleRate),
                                  "--seconds", juce::String (MeasurementPhrase::lengthSeconds) };
    // A value's position in the array is its parameter index, so 0.5 at position 3 becomes
    // "--param" followed by "3=0.5".
    for (size_t i = 0; i < values.size(); ++i)
        arguments.addArray ({ "--param", juce::String ((int) i) + "=" + formatValue (values[i]) });
    return arguments;
}

Measurement PresetRenderer::measure (const PresetValues& values, const juce::File& wavFile) const
{
    Measurement result;
    const auto temporary = wavFile == juce::File();
    // The atomic counter gives concurrent calls on this renderer different file names. It starts
    // at 0 in each renderer, so two of them need separate work directories.
    const auto target = temporary ? setup.workDirectory.getChildFile ("render-" + juce::String (nextRenderNumber++) + ".wav")
                                  : wavFile;

    juce::StringArray command { setup.renderExecutable.getFullPathName() };
    command.addArray (makeArguments (values, target));

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        result.error = "cannot start " + setup.renderExecutable.getFullPathName();
        return result;
    }
    // A child killed by a signal reports exit code 0, so success is the
    // tool's last line and a WAV of the full length.
    const auto output = process.readAllProcessOutput();
    // The output is drained before this wait, since a child blocked on a full pipe could not exit.
    const auto finished = process.waitForProcessToFinish (120000);
    const auto expectedLength = (int) std::lround (MeasurementPhrase::lengthSeconds * setup.sampleRate);
    // Trimming first removes the final newline, so the text after the last remaining one is the
    // tool's last message.
    if (! finished || process.getExitCode() != 0 || ! output.contains ("wrote:"))
        result.error = "selvora-render failed: " + output.trim().fromLastOccurrenceOf ("\n", false, false);
    else if (auto audio = readWavFile (target); audio && audio->getNumSamples() == expectedLength && audio->getNumChannels() == 2)
        result.features = measureSound (*audio, setup.sampleRate);
    else
        result.error = "cannot read a full stereo render from " + target.getFullPathName();

    if (temporary)
        target.deleteFile();
    return result;
}

std::vector<Measurement> PresetRenderer::measureAll (const std::vector<PresetValues>& presets,
                                                     const std::function<juce::File (size_t)>& wavFileFor) const
{
    std::vector<Measurement> results (presets.size());
    std::atomic<size_t> next { 0 };

    auto work = [&]
    {
        // Each index is handed out once, and a thread stops when it draws one past the end. The
        // threads write to separate, preallocated elements of results, which therefore needs no
        // lock. wavFileFor runs on these threads and must tolerate concurrent calls.
        for (auto i = next++; i < presets.size(); i = next++)
            results[i] = measure (presets[i], wavFileFor ? wavFileFor (i) : juce::File());
    };

    std::vector<std::thread> workers;
    // A setting of zero or less still gets one worker; without it the results would come back
    // empty.
    const auto numWorkers = (size_t) std::max (1, setup.maxConcurrentRenders);
    for (size_t w = 0; w < numWorkers; ++w)
        workers.emplace_back (work);
    // The threads use local variables by reference, so they must finish before this function
    // returns.
    for (auto& worker : workers)
        worker.join();
    return results;
}

} // namespace Quenwick::PresetDesign

/*
 * Preset and bank files are written to a temporary folder, loaded through LoadPresets into a
 * ProcessorPresetTarget, and checked in the processor's state. The test thread does the loading
 * and also plays the audio thread, so each load is followed by play() before anything is compared.
 * PlayingProcessor keeps the processor prepared for as long as it lives.
 */
#include "tests/state/PresetJobRig.h"
#include "tests/support/TemporaryFolder.h"

#include "plugin/ProcessorPresetTarget.h"
#include "plugin/SelvoraAudioProcessor.h"
#include "state/LoadPresets.h"
#include "state/PresetFiles.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

using namespace Quenwick;

namespace
{

struct PlayingProcessor
{
    PlayingProcessor() { processor.prepareToPlay (44100.0, 256); }
    ~PlayingProcessor() { processor.releaseResources(); }

    /** Long enough for a program change's fade out and in. */
    void play (int blocks = 20)
    {
        // By default this renders 20 * 256 = 5120 samples, about 116 ms at 44.1 kHz.
        for (int i = 0; i < blocks; ++i)
            processor.processBlock (buffer, midi);
    }

    SelvoraAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};

} // namespace

TEST (ProcessorPresetTargetTest, LoadedFilesReachTheProcessorOnItsAudioThread)
{
    test::TemporaryFolder folder;
    PlayingProcessor playing;
    playing.play();
    auto& state = playing.processor.getPluginState();
    const int factorySize = state.getNumPresets();

    std::vector<bool> interactive;
    ProcessorPresetTarget target (playing.processor, [&] (bool value) { interactive.push_back (value); });
    test::RecordingAlerts alerts;
    EditorSettings settings;

    // A preset is appended and faded in.
    const SelvoraPresetProvider provider;
    auto preset = createPreset (provider.getPreset (9));
    preset.setProperty (StateIds::name, "From File", nullptr);
    writeTreeToFile (preset, folder.file ("one.svpreset"));
    LoadPresets (target, alerts, settings, true).fileChosen (folder.file ("one.svpreset"));
    playing.play();

    EXPECT_EQ (state.getNumPresets(), factorySize + 1);
    // Program indices start at zero, so the old number of presets is the index of the appended
    // one.
    EXPECT_EQ (state.getCurrentProgramIndex(), factorySize);
    EXPECT_EQ (state.getPresetProperty (factorySize, "name"), "From File");
    EXPECT_FLOAT_EQ (playing.processor.getValue (kLpfResonance), provider.getPreset (9).getParameterValue (kLpfResonance));

    // A bank replaces the bank and selects its first program.
    juce::ValueTree bank (StateIds::presets);
    bank.appendChild (createPreset (provider.getPreset (3)), nullptr);
    bank.appendChild (createPreset (provider.getPreset (4)), nullptr);
    writeTreeToFile (bank, folder.file ("Two.svbank"));
    LoadPresets (target, alerts, settings, false).fileChosen (folder.file ("Two.svbank"));
    playing.play();

    // Over both loads the target has called back just once, with false.
    EXPECT_EQ (interactive, std::vector<bool> { false });
    EXPECT_EQ (state.getNumPresets(), 2);
    EXPECT_EQ (state.getCurrentProgramIndex(), 0);
    // The bank tree was written without a name, so "Two" can only come from the file name, less
    // its extension.
    EXPECT_EQ (state.getState().getChildWithName (StateIds::presets)[StateIds::name].toString(), "Two");
    // The bank's first program is factory preset 3, so its value shows that the new selection
    // reached the audio side and not just the state.
    EXPECT_FLOAT_EQ (playing.processor.getValue (kLpfResonance), provider.getPreset (3).getParameterValue (kLpfResonance));
    EXPECT_EQ (alerts.count, 0);
}

/*
 * Feeds constant 1.0 through ProgramChangeManager, so the output is the fade's curve itself and
 * can be measured sample by sample. A change fades out, moves the parameters one after another
 * during silence and fades in again. The tests check the length of these phases, when listeners
 * hear of the target, and what a second change, setProgram or holdFade does to a running fade.
 * State and listeners are reached through queues, so settle comes before checks that depend on
 * queued work.
 */
#include "StateRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Quenwick
{
namespace
{

using test::ProcessorStateRig;
using test::SmallPresetProvider;

constexpr int numParameters = 121;

// The first parameter is applied at the silent point and each further one
// ten samples later; the fade in starts once the last one has had its ten
// samples. The output is zero from the sample after the silent point on.
constexpr int silentSamples = 10 * (numParameters - 1) + 1;

class ProgramRecorder : public ProgramChangeListener
{
public:
    void programChanged (int index) override { programs.push_back (index); }
    std::vector<int> programs;
};

/** Runs blocks of constant 1.0 through the manager and keeps the output of
    the left channel. */
std::vector<float> runFade (ProgramChangeManager& manager, int numSamples, int blockSize = 64)
{
    std::vector<float> output;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block is cut to fit: 700 samples in blocks of 64 are ten full blocks and one of
        // 60. The final argument avoids a new allocation for the smaller size.
        buffer.setSize (2, juce::jmin (blockSize, numSamples - done), false, false, true);
        // Refilled for each block because process scales the buffer in place; otherwise the gain
        // would be applied to already faded samples.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, buffer.getNumSamples());
        manager.process (buffer);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
            output.push_back (buffer.getSample (0, i));
        }
    }
    return output;
}

struct Phases
{
    int fadeOut = 0, silent = 0, fadeIn = 0, after = 0;
};

// One index runs through the four loops, each taking the run that belongs to its phase. A second
// dip would stop the last loop early and leave i short of the end. Samples still at 1.0 before the
// drop count as fade out, so the recording should begin with the change.
Phases measurePhases (const std::vector<float>& output)
{
    Phases phases;
    size_t i = 0;
    for (; i < output.size() && output[i] > 0.0f; ++i) ++phases.fadeOut;
    for (; i < output.size() && output[i] == 0.0f; ++i) ++phases.silent;
    for (; i < output.size() && output[i] < 1.0f; ++i) ++phases.fadeIn;
    for (; i < output.size() && output[i] == 1.0f; ++i) ++phases.after;
    EXPECT_EQ (i, output.size()) << "the fade has one dip";
    return phases;
}

class FadeTiming : public ::testing::TestWithParam<double> {};

TEST_P (FadeTiming, FadesOutMovesOneParameterEveryTenSamplesAndFadesIn)
{
    const double rate = GetParam();
    ProcessorStateRig rig (4, numParameters);
    auto& manager = rig.state.getProgramChangeManager();
    manager.setSampleRate ((float) rate);
    // Moves a parameter away from its stored value, so the final loop also proves that an edited
    // parameter is overwritten by program 2.
    rig.state.getParameter (7).setValue (0.9f);
    rig.settle();

    manager.startProgramChange (2);
    // 15 ms of samples, rounded up: 661.5 becomes 662 at 44100 Hz, and 96000 Hz gives 1440.
    const int fadeSamples = (int) std::ceil (rate * 0.015);
    // Room for both fades and the silence, plus a tail at full level. At 44100 Hz that is 1324 +
    // 1210 + 500 = 3034 samples.
    const auto output = runFade (manager, 2 * fadeSamples + 10 * numParameters + 500);
    const auto phases = measurePhases (output);

    EXPECT_NEAR (phases.fadeOut, fadeSamples, 1);
    // Exactly 10 * 120 + 1 = 1201 at either rate, because the parameter spacing counts samples and
    // not time. The fades may be off by one through rounding.
    EXPECT_EQ (phases.silent, silentSamples);
    EXPECT_NEAR (phases.fadeIn, fadeSamples, 1);
    EXPECT_FALSE (manager.isChanging());

    // The steepest step of gain squared is twice the gain step.
    const float gainStep = (float) (1000.0 / (rate * 15.0));
    // At 44100 Hz the gain step is 1000 / 661500, about 0.0015, so neighbouring samples may differ
    // by about 0.003. The tiny extra allows for float rounding.
    for (size_t i = 1; i < output.size(); ++i)
        ASSERT_LE (std::abs (output[i] - output[i - 1]), 2.0f * gainStep + 1.0e-6f) << "at sample " << i;

    rig.settle();
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 2);
    for (int i = 0; i < numParameters; ++i)
        ASSERT_FLOAT_EQ (rig.state.getParameter (i).getValue(), SmallPresetProvider::valueOf (2, i)) << i;
}

INSTANTIATE_TEST_SUITE_P (ProgramChangeManagerTest, FadeTiming, ::testing::Values (44100.0, 96000.0));

TEST (ProgramChangeManagerTest, ChangingToTheCurrentProgramStillFadesAndReappliesItsValues)
{
    ProcessorStateRig rig (4, numParameters);
    auto& manager = rig.state.getProgramChangeManager();
    // The stored value changes behind the parameter's back; only a
    // re-application brings it into the parameter.
    rig.state.getPreset (0).getChildWithName ("parameters").getChild (3).setProperty ("value", 0.99, nullptr);
    manager.startProgramChange (0);

    const auto phases = measurePhases (runFade (manager, 4000));
    EXPECT_EQ (phases.silent, silentSamples);
    EXPECT_FLOAT_EQ (rig.state.getParameter (3).getValue(), 0.99f);
}

TEST (ProgramChangeManagerTest, ListenersHearTheTargetAtOnceAndAtTheSilentPoint)
{
    ProcessorStateRig rig (4, numParameters);
    auto& manager = rig.state.getProgramChangeManager();
    ProgramRecorder direct, queued;

    manager.startProgramChange (3);
    // Added while the change is already pending, which is what triggers the immediate call.
    manager.addListener (&direct, rig.audioQueue);
    EXPECT_EQ (direct.programs, std::vector<int> { 3 }) << "a pending target is told at once";
    manager.addListener (&queued, rig.listenerQueue);
    EXPECT_TRUE (queued.programs.empty());
    rig.settle();
    EXPECT_EQ (queued.programs, std::vector<int> { 3 });

    // Far enough to pass the silent point, where the target is announced again, but too short for
    // the 1201 silent samples to run out.
    runFade (manager, 700);
    EXPECT_EQ (direct.programs, (std::vector<int> { 3, 3 })) << "audio-queue listeners run inside process";
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 3);
    // The recorders are locals that are destroyed before the rig, so they must be removed first.
    manager.removeListener (&direct);
    manager.removeListener (&queued);
}

TEST (ProgramChangeManagerTest, ASecondChangeRestartsFromTheCurrentGain)
{
    ProcessorStateRig rig (6, numParameters);
    auto& manager = rig.state.getProgramChangeManager();
    ProgramRecorder recorder;
    manager.addListener (&recorder, rig.audioQueue);
    // Drops anything told on joining, so the list holds only what the changes below announce.
    recorder.programs.clear();

    // Before silence: only the second target is announced and applied.
    manager.startProgramChange (1);
    const auto firstPart = runFade (manager, 300);
    manager.startProgramChange (2);
    const auto rest = runFade (manager, 4000);
    // Program 1 was replaced before the silent point, so it is never announced.
    EXPECT_EQ (recorder.programs, std::vector<int> { 2 });
    EXPECT_GT (firstPart.back(), rest.front()) << "the fade goes on downwards from where it stood";
    EXPECT_LT (rest.front(), firstPart.back() + 0.01f);

    // After silence: both are announced; the second one's values win.
    recorder.programs.clear();
    manager.startProgramChange (4);
    // At one parameter every ten samples, 700 samples cannot move more than about 70 of the 121,
    // so program 4 is only partly applied when the next change arrives.
    runFade (manager, 700);
    manager.startProgramChange (5);
    runFade (manager, 4000);
    EXPECT_EQ (recorder.programs, (std::vector<int> { 4, 5 }));
    rig.settle();
    EXPECT_EQ (rig.state.getCurrentProgramIndex(), 5);
    EXPECT_FLOAT_EQ (rig.state.getParameter (100).getValue(), SmallPresetProvider::valueOf (5, 100));
    manager.removeListener (&recorder);
}

TEST (ProgramChangeManagerTest, SetProgramStopsAFadeAndAnEmptyBlockChangesNothing)
{
    ProcessorStateRig rig (4, numParameters);
    auto& manager = rig.state.getProgramChangeManager();

    manager.startProgramChange (1);
    juce::AudioBuffer<float> empty (2, 0);
    // A block without samples must neither advance the fade nor end it, tried both at its start
    // and in the middle.
    manager.process (empty);
    runFade (manager, 200);
    manager.process (empty);
    EXPECT_TRUE (manager.isChanging());

    // Program 3 differs from the pending target 1, and that difference is what stops the fade.
    manager.setProgram (3);
    EXPECT_FALSE (manager.isChanging());
    EXPECT_EQ (manager.getTargetProgram(), 3);
    const auto output = runFade (manager, 64);
    EXPECT_EQ (output, std::vector<float> (64, 1.0f)) << "the output is unscaled at once";

    manager.setProgram (3);
    manager.startProgramChange (3);
    // The target is already 3 here, so this call leaves the running fade alone.
    manager.setProgram (3);
    EXPECT_TRUE (manager.isChanging()) << "the same program does not stop a fade";
}

TEST (ProgramChangeManagerTest, HoldingKeepsTheGainWithoutAdvancing)
{
    ProcessorStateRig rig (4, numParameters);
    auto& manager = rig.state.getProgramChangeManager();
    manager.startProgramChange (1);
    const auto before = runFade (manager, 100);

    juce::AudioBuffer<float> buffer (2, 32);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, 32);
    manager.holdFade (buffer);
    // Reads the last sample of the right channel, so the held gain must reach the end of the block
    // in both channels.
    const float held = buffer.getSample (1, 31);
    EXPECT_LT (held, before.back());
    // Only a small drop is allowed. At 44100 Hz, 32 advancing steps from here would lower the
    // output by about 0.08.
    EXPECT_GT (held, before.back() - 0.01f);

    const auto after = runFade (manager, 1);
    EXPECT_FLOAT_EQ (after[0], held) << "the fade goes on where it stood";
}

} // namespace
} // namespace Quenwick

/*
 * Connects the host to the preset state, the MIDI handling and the synthesizer. The constructor
 * loads the default bank and fills the name and default tables; prepareToPlay registers the voice
 * as a listener and restarts the current program. Preset edits are posted to the audio queue,
 * which processBlock runs at the start of a block if it gets the tree lock. The block then takes
 * the host tempo, counts down gestures, applies MIDI, renders, and lets the program change manager
 * work on the finished audio.
 */
#include "plugin/SelvoraAudioProcessor.h"

#include "plugin/DataDirectory.h"
#include "plugin/FloatingPointMode.h"
#include "plugin/HostTempo.h"
#include "state/HostChunks.h"
#include "state/PresetFiles.h"
#include "state/SelvoraPresetProvider.h"
#include "synth/SelvoraVoice.h"

namespace Quenwick
{

// The index-based parameter methods overridden below are marked deprecated in JUCE.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

SelvoraAudioProcessor::SelvoraAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      pluginState (SelvoraPresetProvider(), audioQueue)
{
    positionInfo.resetToDefault();
    // Has to come before loadDefaultBank, which builds its path from the directory found here.
    prepareDataDirectory();
    loadDefaultBank();

    for (int i = 0; i < kNumParameters; ++i)
        defaultValues[(size_t) i] = getDefaultParameterValue (i);
    for (int i = 0; i < kNumHostParameters; ++i)
        parameterNames[(size_t) i] = getHostParameterName (i);

    synthesizer.addVoice (new SelvoraVoice());
    synthesizer.addSound (new SelvoraSound());

    workerThread.start (parlo::Function<void()>::None(),
                        parlo::Function<void()>::None(),
                        parlo::Function<bool()>::None());
}

SelvoraAudioProcessor::~SelvoraAudioProcessor()
{
    // Calls still queued for the audio thread run here, then the queue is
    // closed; the GUI queue and the worker are shut down before the state
    // they may refer to goes away.
    audioQueue.synchronize();
    audioQueue.close();
    guiQueue.close();
    workerThread.stop();
}

void SelvoraAudioProcessor::prepareDataDirectory()
{
    dataDirectory = DataDirectory::prepare (DataDirectory::getStandardLocation(),
                                            DataDirectory::FailureNotice::processWide());
}

void SelvoraAudioProcessor::loadDefaultBank()
{
    // Empty when no directory could be had; the presets the state was constructed with then stay.
    if (dataDirectory.isEmpty())
        return;

    // The directory text already ends in a separator, so the file name can simply be appended.
    const juce::File file (dataDirectory + defaultBankFileName);
    if (! file.existsAsFile())
        return;

    // Nothing runs on the audio queue yet; the new program's values reach
    // the parameters when it first runs.
    if (auto bank = readBankFile (file); bank.isValid())
        pluginState.setPresets (bank);
}

const juce::String SelvoraAudioProcessor::getName() const { return "Selvora"; }

void SelvoraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    auto* voice = synthesizer.getVoice();

    // Hosts may prepare again without releasing first: the voice listens to
    // each parameter once, and is sent every current value again.
    auto& programChangeManager = pluginState.getProgramChangeManager();
    removeVoiceListeners();
    if (voice != nullptr)
    {
        for (int i = 0; i < pluginState.getNumParameters(); ++i)
            pluginState.getParameter (i).addListener (voice, audioQueue);
        programChangeManager.addListener (voice, audioQueue);
    }

    // Both rates are set before the program restart below, which may run at once on this thread.
    synthesizer.setCurrentPlaybackSampleRate (sampleRate);
    programChangeManager.setSampleRate ((float) sampleRate);

    // The program is read when the change runs, so that a state the host
    // loads before the first block is not pulled back to an older program.
    auto& state = pluginState;
    auto restartCurrentProgram = [&state] {
        state.getProgramChangeManager().startProgramChange (state.getCurrentProgramIndex());
    };
    if (audioQueue.isAssociatedWithCurrentThread())
        restartCurrentProgram();
    else
        audioQueue.call (restartCurrentProgram);

    if (voice != nullptr)
    {
        // updateTempoFromHost sends the tempo only when the reported value differs from
        // currentTempo, so a voice being prepared is given the present one here.
        voice->setTempo ((float) currentTempo);
        voice->applyPlaybackRate();
    }
}

void SelvoraAudioProcessor::releaseResources()
{
    synthesizer.allNotesOff (0, false);
    removeVoiceListeners();
}

void SelvoraAudioProcessor::removeVoiceListeners()
{
    if (auto* voice = synthesizer.getVoice())
    {
        for (int i = 0; i < pluginState.getNumParameters(); ++i)
            pluginState.getParameter (i).removeListener (voice);
        pluginState.getProgramChangeManager().removeListener (voice);
    }
}

void SelvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Declared first so that queued calls, MIDI and rendering all run in this mode; the host's own
    // mode comes back when the block returns.
    const ScopedDenormalFlush denormalFlush;
    const int numSamples = buffer.getNumSamples();

    // The tree belongs to this thread while queued calls and program changes
    // run. When a host thread holds it for a chunk, this block leaves the
    // queue for the next one and keeps a fade where it stands: the audio
    // thread never waits.
    const juce::ScopedTryLock treeAccess (pluginState.getTreeLock());
    // Running the queue first lets changes posted before this block take effect in the audio it
    // renders.
    if (treeAccess.isLocked())
        audioQueue.synchronize();

    updateTempoFromHost();
    // Counting down before the MIDI is applied means a controller that re-arms its gesture in this
    // block gets the full half second, not one shortened by this block.
    automationManager.processBlock (*this, numSamples);
    midiProcessor.process (midiMessages, *this, pluginState.getMidiControl(), automationManager, numSamples);
    synthesizer.renderNextBlock (buffer, midiMessages, numSamples);

    // The try-lock is held until the function returns, so the queue and the program change see the
    // same answer: either both run in this block or neither does.
    if (treeAccess.isLocked())
        pluginState.getProgramChangeManager().process (buffer);
    else
        pluginState.getProgramChangeManager().holdFade (buffer);
}

void SelvoraAudioProcessor::updateTempoFromHost()
{
    // Stays false both when there is no play head and when the play head has no position to give.
    bool havePosition = false;

    if (auto* head = getPlayHead())
    {
        if (auto position = head->getPosition())
        {
            juce::AudioPlayHead::CurrentPositionInfo info;
            info.resetToDefault();
            // A host may report a position without a tempo; 120 BPM is also what resetToDefault
            // sets, so both cases give the same tempo.
            info.bpm = position->getBpm().orFallback (120.0);
            if (auto signature = position->getTimeSignature())
            {
                info.timeSigNumerator = signature->numerator;
                info.timeSigDenominator = signature->denominator;
            }
            info.timeInSamples = position->getTimeInSamples().orFallback (0);
            info.timeInSeconds = position->getTimeInSeconds().orFallback (0.0);
            info.ppqPosition = position->getPpqPosition().orFallback (0.0);
            info.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback (0.0);
            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();
            positionInfo = info;
            havePosition = true;
        }
    }

    // Without this, the last position of a host that stops reporting would remain in use.
    if (! havePosition)
        positionInfo.resetToDefault();

    // The raw report is compared with the clamped tempo. At 1200 BPM currentTempo becomes 1000,
    // the two still differ in the next block, and the voice is sent 1000 again.
    if (tempoHasChanged (positionInfo.bpm, currentTempo))
    {
        currentTempo = clampHostTempo (positionInfo.bpm);
        if (auto* voice = synthesizer.getVoice())
            voice->setTempo ((float) currentTempo);
    }
}

void SelvoraAudioProcessor::reset() {}

double SelvoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SelvoraAudioProcessor::acceptsMidi() const { return true; }
bool SelvoraAudioProcessor::producesMidi() const { return false; }
bool SelvoraAudioProcessor::isMidiEffect() const { return false; }

bool SelvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Accepts one stereo output and no input bus, the same arrangement the constructor declares.
    return layouts.inputBuses.isEmpty()
        && layouts.outputBuses.size() == 1
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

bool SelvoraAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* SelvoraAudioProcessor::createEditor()
{
    // The plug-in's own window is not there yet; JUCE's generic editor shows
    // the host parameters meanwhile.
    return new juce::GenericAudioProcessorEditor (*this);
}

int SelvoraAudioProcessor::getNumPrograms()
{
    const juce::PluginHostType host;
    // These hosts are told there are no programs and others that there is one. The plug-in's own
    // presets are not offered as host programs, which is why the program methods below do nothing
    // or return fixed values.
    return (host.isAbletonLive() || host.isLogic() || host.isReaper()) ? 0 : 1;
}

int SelvoraAudioProcessor::getCurrentProgram() { return 0; }
void SelvoraAudioProcessor::setCurrentProgram (int) {}
const juce::String SelvoraAudioProcessor::getProgramName (int) { return "Selvora"; }
void SelvoraAudioProcessor::changeProgramName (int, const juce::String&) {}

bool SelvoraAudioProcessor::wrapsVst3() const noexcept
{
    return wrapperType == wrapperType_VST3;
}

void SelvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeStateTo (pluginState, destData);
}

void SelvoraAudioProcessor::getCurrentProgramStateInformation (juce::MemoryBlock& destData)
{
    // VST3 gets the whole state here, other formats just the preset.
    // setCurrentProgramStateInformation passes the same wrapsVst3 answer to the reader, so the two
    // must change together.
    if (wrapsVst3())
        writeStateTo (pluginState, destData);
    else
        writePresetTo (pluginState, destData);
}

void SelvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    readStateFrom (pluginState, data, sizeInBytes);
}

void SelvoraAudioProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    readCurrentProgramFrom (pluginState, data, sizeInBytes, wrapsVst3());
}

void SelvoraAudioProcessor::postInsertPreset (int index, juce::ValueTree preset)
{
    // A ValueTree is a reference-counted handle whose copies share their data. A caller that edits
    // the tree after posting it also changes what the queued call will insert; the same holds for
    // the other post methods.
    audioQueue.call (&PluginProcessorState::insertPreset, &pluginState, index, preset);
}

void SelvoraAudioProcessor::postRemovePreset (int index, int programToSelect)
{
    audioQueue.call (&PluginProcessorState::removePreset, &pluginState, index, programToSelect);
}

void SelvoraAudioProcessor::postLoadPresets (juce::ValueTree presets, bool append)
{
    // Appending keeps the existing presets in front of the new ones; setPresets puts the new ones
    // in their place.
    if (append)
        audioQueue.call (&PluginProcessorState::appendPresets, &pluginState, presets);
    else
        audioQueue.call (&PluginProcessorState::setPresets, &pluginState, presets);
}

void SelvoraAudioProcessor::postReplacePreset (int index, juce::ValueTree preset)
{
    audioQueue.call (&PluginProcessorState::replacePreset, &pluginState, index, preset);
}

void SelvoraAudioProcessor::postSetState (juce::ValueTree state)
{
    audioQueue.call (&PluginProcessorState::setState, &pluginState, state);
}

int SelvoraAudioProcessor::getNumParameters() { return kNumHostParameters; }

const juce::String SelvoraAudioProcessor::getParameterName (int index)
{
    // Names are kept for kNumHostParameters entries, while values are written and defaults kept
    // for kNumParameters; each method checks against the limit of the table it uses.
    if (index >= 0 && index < kNumHostParameters)
        return parameterNames[(size_t) index];
    return "Unused";
}

float SelvoraAudioProcessor::getParameter (int index)
{
    return readParameter (index);
}

float SelvoraAudioProcessor::readParameter (int index) const
{
    // An index outside the parameter range reads as 0. getParameter and getValue both come through
    // here, so the host and the text conversion see the same value.
    if (isParameterIndex (index))
        return pluginState.getParameter (index).getValue();
    return 0.0f;
}

void SelvoraAudioProcessor::setParameter (int index, float newValue)
{
    // A write to an index outside the range is dropped without a message to the host.
    if (index >= 0 && index < kNumParameters)
        pluginState.getParameter (index).setValue (newValue);
}

const juce::String SelvoraAudioProcessor::getParameterText (int index)
{
    if (index < 0 || index >= kNumHostParameters)
        return {};
    // The processor passes itself along as well as the value, so the conversion can also ask it
    // for other values.
    return SelvoraStringConvert (index, *this).toString (getParameter (index));
}

const juce::String SelvoraAudioProcessor::getInputChannelName (int channelIndex) const
{
    // Channel names count from one: index 0 is shown as "1".
    return juce::String (channelIndex + 1);
}

const juce::String SelvoraAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool SelvoraAudioProcessor::isInputChannelStereoPair (int) const { return true; }
bool SelvoraAudioProcessor::isOutputChannelStereoPair (int) const { return true; }

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void SelvoraAudioProcessor::parameterChanged (int, float) {}

float SelvoraAudioProcessor::getValue (int index)
{
    return readParameter (index);
}

float SelvoraAudioProcessor::getSampleRate()
{
    // The base class must be named: this method hides the one it inherits, and an unqualified call
    // would call itself without end.
    return (float) juce::AudioProcessor::getSampleRate();
}

float SelvoraAudioProcessor::getDefaultValue (int index) const
{
    // Answers from the table filled in the constructor, so the result does not depend on the
    // loaded program.
    return (index >= 0 && index < kNumParameters) ? defaultValues[(size_t) index] : 0.0f;
}

} // namespace Quenwick

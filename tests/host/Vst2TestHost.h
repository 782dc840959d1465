#pragma once

// A minimal VST 2 host for tests: loads a plug-in library, creates its
// effect through VSTPluginMain and drives it through the dispatcher and the
// process call, the way a digital audio workstation does. Single-threaded:
// the thread that calls these functions is the host's GUI and audio thread.

#include "Vst2Abi.h"

#include <memory>
#include <string>
#include <vector>

namespace Quenwick::HostTest
{

/** What the host callback reports, shared by every effect in the process. */
struct HostTimeline
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double samplePosition = 0.0;
    double tempo = 120.0;
};

HostTimeline& hostTimeline();

/** An automation message the plug-in sent through the host callback
    (audioMasterAutomate, audioMasterBeginEdit or audioMasterEndEdit). */
struct HostEdit
{
    int opcode;
    int index;

    bool operator== (const HostEdit& other) const noexcept { return opcode == other.opcode && index == other.index; }
};

/** Every automation message so far, from any effect, in order; tests clear it. */
std::vector<HostEdit> takeHostEdits();

/** A loaded plug-in library (dlopen, or LoadLibrary on Windows); unloaded on destruction. */
class Vst2Library
{
public:
    explicit Vst2Library (const std::string& path);
    ~Vst2Library();

    Vst2Library (const Vst2Library&) = delete;
    Vst2Library& operator= (const Vst2Library&) = delete;

    bool isLoaded() const noexcept { return handle != nullptr; }
    const std::string& error() const noexcept { return loadError; }

    /** Calls VSTPluginMain with the test host's callback; nullptr when the entry point is missing. */
    Vst2::AEffect* createEffect() const;

private:
    void* handle = nullptr;
    std::string loadError;
};

/** One MIDI message at a sample offset inside a block. */
struct MidiAt
{
    int deltaFrames;
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

/** An opened effect; closed on destruction unless close() was called. */
class Vst2Effect
{
public:
    /** Takes the effect from VSTPluginMain and sends effOpen. */
    explicit Vst2Effect (Vst2::AEffect* effect);
    ~Vst2Effect();

    Vst2Effect (const Vst2Effect&) = delete;
    Vst2Effect& operator= (const Vst2Effect&) = delete;

    Vst2::AEffect& raw() noexcept { return *effect; }

    Vst2::VstIntPtr dispatch (int opcode, int index = 0, Vst2::VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f);

    /** Asks for a text through an opcode that fills a buffer (names, labels, displays). */
    std::string text (int opcode, int index = 0);

    Vst2::VstIntPtr canDo (const char* capability);

    /** Sample rate, block size, resume and start of processing, as hosts do before playing. */
    void start (double sampleRate, int blockSize);
    /** Stop of processing and suspend. */
    void stop();

    /** Sends events for the next process call with effProcessEvents. */
    void sendMidi (const std::vector<MidiAt>& events);

    /** processReplacing into outputs (numOutputs channels), with silent inputs if there are any. */
    void process (std::vector<std::vector<float>>& outputs, int numSamples);

    /** effGetChunk: whole bank (program false) or current program (program true). */
    std::vector<char> getChunk (bool program);
    void setChunk (const std::vector<char>& chunk, bool program);

    float getParameter (int index) { return effect->getParameter (effect, index); }
    void setParameter (int index, float value) { effect->setParameter (effect, index, value); }

    /** Sends effClose; the effect must not be used afterwards. */
    void close();

private:
    Vst2::AEffect* effect;
    bool open = true;
    std::vector<float> silentInput;
};

} // namespace Quenwick::HostTest

#pragma once

#include "synth/SynthesizerVoice.h"

#include <cstdio>
#include <string>
#include <vector>

// A voice that writes every call it receives into a shared log, one line per
// call, prefixed with the voice's name. It keeps the voice contract of the
// synthesizer: stopNote (false) frees the voice, stopNote (true) keeps note
// and sound.
class RecordingVoice : public SynthesizerVoice
{
public:
    RecordingVoice (std::string voiceName, std::vector<std::string>& callLog)
        : name (std::move (voiceName)), log (callLog)
    {
    }

    bool canPlaySound (SynthesizerSound*) override { return true; }

    void startNote (int note, float velocity, SynthesizerSound*, int wheel) override
    {
        record ("start %d v%g w%d", note, (double) velocity, wheel);
    }

    void changeNote (int note, float velocity, SynthesizerSound*, int wheel) override
    {
        record ("change %d v%g w%d", note, (double) velocity, wheel);
    }

    void stopNote (bool allowTailOff) override
    {
        record (allowTailOff ? "stop tail" : "stop now");

        if (! allowTailOff)
            clearCurrentNote();
    }

    void pitchWheelMoved (int value) override { record ("wheel %d", value); }
    void controllerMoved (int controller, int value) override { record ("controller %d %d", controller, value); }

    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override
    {
        record ("render %d %d", startSample, numSamples);
    }

private:
    template <typename... Args>
    void record (const char* format, Args... args)
    {
        char text[64];
        std::snprintf (text, sizeof (text), format, args...);
        log.push_back (name + " " + text);
    }

    std::string name;
    std::vector<std::string>& log;
};

// Plays every note on every channel.
class AnySound : public SynthesizerSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

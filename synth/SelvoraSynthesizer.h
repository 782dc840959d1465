#pragma once

#include "synth/Synthesizer.h"

namespace Quenwick
{

class SelvoraVoice;

/** The instrument's one sound: answers every note on every channel. */
class SelvoraSound : public SynthesizerSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** The instrument's synthesizer: the note handling of Synthesizer, playing a
    single SelvoraVoice. */
class SelvoraSynthesizer : public Synthesizer
{
public:
    using Synthesizer::getVoice;

    /** The first voice (taking the lock), or nullptr when there is none. */
    SelvoraVoice* getVoice() const;
};

} // namespace Quenwick

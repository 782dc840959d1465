#pragma once

#include <juce_core/juce_core.h>

/** A kind of sound the synthesizer can play; decides which notes and MIDI
    channels it answers. Shared between the synthesizer and the voices that
    play it, by reference count. */
class SynthesizerSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SynthesizerSound>;

    ~SynthesizerSound() override = default;

    virtual bool appliesToNote (int midiNoteNumber) = 0;
    virtual bool appliesToChannel (int midiChannel) = 0;
};

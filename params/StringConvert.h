#pragma once

#include <juce_core/juce_core.h>

namespace Quenwick
{

/** Turns a normalised parameter value into the text shown to the user. */
class StringConvert
{
public:
    /** What a converter may read from the synthesizer it describes: other
        parameters (the tempo-sync switches) and the playback rate. */
    class Parameters
    {
    public:
        virtual ~Parameters() = default;

        /** Current value of a parameter; 0.0 for indices outside the table. */
        virtual float getValue (int index) = 0;

        /** Current playback rate in hertz; 0.0 while not yet known. */
        virtual float getSampleRate() = 0;
    };

    virtual ~StringConvert() = default;

    virtual juce::String toString (float value) const = 0;
};

/** The display text of one of the instrument's parameters (or of a host
    placeholder), by the display rule of its row in the parameter table.
    Texts are at most 23 characters. Cheap to build: the processor builds one
    per getParameterText call, the editor keeps one per value display. */
class SelvoraStringConvert : public StringConvert
{
public:
    /** parameters must outlive the converter. */
    SelvoraStringConvert (int parameterIndex, Parameters& parameters) noexcept;

    juce::String toString (float value) const override;

private:
    juce::String syncedTimeText (float value) const;

    int parameterIndex;
    Parameters* parameters;
};

} // namespace Quenwick

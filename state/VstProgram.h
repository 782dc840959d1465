#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

namespace Quenwick::Vst
{

/** A program of the plug-in's earlier generation, as its chunks held it:
    181 parameter values, a name, a version and, per MIDI controller
    0..129, the old parameters that controller drives. */
struct Program
{
    static constexpr int numParameters = 181;
    static constexpr int numControllers = 130;

    struct ControllerEntry
    {
        int parameter = 0;
        float minimum = 0.0f;
        float maximum = 1.0f;
    };

    std::array<float, numParameters> parameters {};
    juce::String name;
    int version = 0;
    std::array<std::vector<ControllerEntry>, numControllers> controllers;

    /** Adds the entry for parameter to controller's list, or updates the
        existing one in its place. Controllers or parameters outside their
        ranges are ignored. */
    void setController (int controller, int parameter, float minimum, float maximum);
};

/** The raw bank layout: 100 program records and an uninterpreted tail. */
struct OldBank
{
    static constexpr int numPrograms = 100;
    static constexpr int recordSize = 1784;
    static constexpr int tailSize = 4096;
    static constexpr int totalSize = numPrograms * recordSize + tailSize;
};

/** The preset parameter an old parameter became, or -1 for the old
    parameters that were dropped. */
int mapOldParameter (int oldIndex);

/** The "preset" tree for an old program: category "Imported", its 121
    surviving values and the MIDI assignments of surviving parameters.
    Values and ranges outside 0..1 are limited to it; values that are not
    numbers become 0. */
juce::ValueTree convertProgram (const Program& program);

/** A "presets" tree of the converted programs, in order. */
juce::ValueTree convertPrograms (const std::vector<Program>& programs);

} // namespace Quenwick::Vst

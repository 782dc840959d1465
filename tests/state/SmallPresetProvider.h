/*
 * Supplies a preset bank whose contents can be computed from a row and a parameter index, so tests
 * need no stored expectations. The constructor builds all rows into one vector, default row last,
 * and the getters only read from it. References to presets point into that vector and end with the
 * provider.
 */
#pragma once

#include "state/PresetProvider.h"

#include <vector>

namespace Quenwick::test
{

/** A bank small enough to reason about: preset r is named "P<r>" and its
    parameter i has the value (r * 10 + i) / 1000. */
class SmallPresetProvider : public PresetProvider
{
public:
    static constexpr float stateParameterDefault = 0.5f;

    explicit SmallPresetProvider (int numPresets = 8, int numParameters = 4)
        : numPresetParameters (numParameters)
    {
        // Runs one past the bank: with 8 presets it makes rows 0 to 8, and row 8 is the default.
        // The vector is therefore not empty even for zero presets, which back() needs.
        for (int r = 0; r <= numPresets; ++r)
            presets.emplace_back (r, r == numPresets, numParameters);
    }

    // Preset 2, parameter 3 gives 23 / 1000 = 0.023. With more than 10 parameters, values repeat
    // between rows.
    static float valueOf (int preset, int parameter) { return (float) (preset * 10 + parameter) / 1000.0f; }

    int getNumPresets() const override                    { return (int) presets.size() - 1; }
    int getNumParameters() const override                 { return numPresetParameters + 1; }
    int getNumPresetParameters() const override           { return numPresetParameters; }
    juce::String getPresetParameterName (int i) const override { return "p" + juce::String (i); }
    // Not range-checked: index numPresets still reaches the default row, and anything higher lies
    // outside the vector.
    const Preset& getPreset (int i) const override        { return presets[(size_t) i]; }
    const Preset& getDefaultPreset() const override       { return presets.back(); }
    int getNumStateParameters() const override            { return 1; }
    juce::String getStateParameterName (int) const override { return "level"; }
    float getStateParameterDefault (int i) const override { return i == 0 ? stateParameterDefault : 0.0f; }

private:
    class Row : public Preset
    {
    public:
        Row (int r, bool isInit, int parameters) : row (r), init (isInit), numParameters (parameters) {}
        float getParameterValue (int i) const override { return init ? 0.0f : valueOf (row, i); }
        int getNumParameters() const override          { return numParameters; }
        juce::String getName() const override          { return init ? "Init" : "P" + juce::String (row); }
        juce::String getCategory() const override      { return init ? "Init" : "Keys"; }
        juce::String getAuthor() const override        { return "Author " + juce::String (row); }
        juce::String getUrl() const override           { return "https://example.com/" + juce::String (row); }
        juce::String getInfo() const override          { return {}; }
        juce::String getVersion() const override       { return "1.2.4"; }

    private:
        int row;
        bool init;
        int numParameters;
    };

    int numPresetParameters;
    std::vector<Row> presets;
};

} // namespace Quenwick::test

#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Quenwick
{

/** A read-only view of a bank of presets: the source of the default state,
    of "Restore factory presets" and of the "Init" preset. A provider is
    small and short-lived: build one where it is needed and drop it. */
class PresetProvider
{
public:
    /** One preset of the bank. */
    class Preset
    {
    public:
        virtual ~Preset() = default;

        /** Normalised value 0..1 of preset parameter i, 0 <= i < getNumParameters(). */
        virtual float getParameterValue (int i) const = 0;
        virtual int getNumParameters() const = 0;
        virtual juce::String getName() const = 0;
        virtual juce::String getCategory() const = 0;
        virtual juce::String getAuthor() const = 0;
        virtual juce::String getUrl() const = 0;
        virtual juce::String getInfo() const = 0;
        virtual juce::String getVersion() const = 0;
    };

    virtual ~PresetProvider() = default;

    virtual int getNumPresets() const = 0;
    /** Preset parameters plus state parameters. */
    virtual int getNumParameters() const = 0;
    /** Also the index of the first state parameter. */
    virtual int getNumPresetParameters() const = 0;
    virtual juce::String getPresetParameterName (int i) const = 0;
    /** The preset lives as long as the provider. */
    virtual const Preset& getPreset (int i) const = 0;
    /** The "Init" preset. */
    virtual const Preset& getDefaultPreset() const = 0;
    virtual int getNumStateParameters() const = 0;
    virtual juce::String getStateParameterName (int i) const = 0;
    virtual float getStateParameterDefault (int i) const = 0;
};

} // namespace Quenwick

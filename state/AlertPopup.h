#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Quenwick
{

/** A modal question or message with one or two buttons, as the editor
    shows it. The popup owns the callback of the alert it shows; showing
    another alert replaces (and deletes) it. */
class AlertPopup
{
public:
    class Callback
    {
    public:
        virtual ~Callback() = default;
        /** 0 for the first button, 1 for the second. */
        virtual void buttonPressed (int result) = 0;
    };

    virtual ~AlertPopup() = default;

    /** An empty secondButton shows one button only. callback may be null. */
    virtual void showAlert (const juce::String& title, const juce::String& message,
                            const juce::String& firstButton, const juce::String& secondButton,
                            std::unique_ptr<Callback> callback) = 0;
};

} // namespace Quenwick

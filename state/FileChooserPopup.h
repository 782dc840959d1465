#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Quenwick
{

/** The editor's file chooser. The popup owns the callback of the chooser it
    shows; showing another chooser replaces (and deletes) it. The callback
    is called only when the user confirms a file. */
class FileChooserPopup
{
public:
    enum class Mode
    {
        open,
        save
    };

    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void fileChosen (const juce::File& file) = 0;
    };

    virtual ~FileChooserPopup() = default;

    /** filter is a list of wildcards separated by ';' ("*.svbank;*.fxb");
        start is the folder to show, or the proposed file when saving. */
    virtual void showFileChooser (Mode mode, const juce::String& title, const juce::File& start,
                                  const juce::String& filter, const juce::String& filterDescription,
                                  std::unique_ptr<Callback> callback) = 0;
};

} // namespace Quenwick

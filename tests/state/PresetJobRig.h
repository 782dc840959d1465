#pragma once

#include "state/AlertPopup.h"
#include "state/FileChooserPopup.h"
#include "state/PresetLoadTarget.h"

#include <memory>
#include <string>
#include <vector>

namespace Quenwick::test
{

/** Records the state operations a job posts, in order. */
class RecordingTarget : public PresetLoadTarget
{
public:
    int getNumPresets() override { return numPresets; }
    void postInsertPreset (int index, juce::ValueTree preset) override
    {
        calls.push_back ("insert " + std::to_string (index));
        tree = preset;
    }
    void startProgramChange (int index) override { calls.push_back ("change " + std::to_string (index)); }
    void postLoadPresets (juce::ValueTree presets, bool importing) override
    {
        calls.push_back (importing ? "append" : "replace");
        tree = presets;
    }
    void postSetState (juce::ValueTree state) override
    {
        calls.push_back ("state");
        tree = state;
    }
    void setInteractive (bool interactive) override { calls.push_back (interactive ? "interactive" : "busy"); }

    // Fixed, whatever gets posted. A job that appends after the last preset therefore shows up as
    // "insert 12", even on a second run.
    int numPresets = 12;
    std::vector<std::string> calls;
    // Holds only the latest tree, while calls keeps the whole sequence.
    juce::ValueTree tree;
};

/** Keeps the last alert and its callback, as the editor's popup would. */
class RecordingAlerts : public AlertPopup
{
public:
    void showAlert (const juce::String& alertTitle, const juce::String& alertMessage, const juce::String& first,
                    const juce::String& second, std::unique_ptr<Callback> alertCallback) override
    {
        ++count;
        title = alertTitle;
        message = alertMessage;
        buttons = { first, second };
        // Takes ownership and destroys the callback of the previous alert.
        callback = std::move (alertCallback);
    }

    // The callback survives the press, so one alert can be answered twice. Before the first alert
    // this does nothing.
    void press (int button)
    {
        if (callback != nullptr)
            callback->buttonPressed (button);
    }

    int count = 0;
    juce::String title, message;
    std::vector<juce::String> buttons;
    std::unique_ptr<Callback> callback;
};

/** Keeps the last chooser's settings and its callback. */
class RecordingChooser : public FileChooserPopup
{
public:
    void showFileChooser (Mode chooserMode, const juce::String& chooserTitle, const juce::File& chooserStart,
                          const juce::String& chooserFilter, const juce::String& description,
                          std::unique_ptr<Callback> chooserCallback) override
    {
        mode = chooserMode;
        title = chooserTitle;
        start = chooserStart;
        filter = chooserFilter;
        filterDescription = description;
        callback = std::move (chooserCallback);
    }

    // Does nothing until a chooser has been shown. The callback is kept afterwards, so several
    // files can be chosen in turn.
    void choose (const juce::File& file)
    {
        if (callback != nullptr)
            callback->fileChosen (file);
    }

    Mode mode = Mode::open;
    juce::String title, filter, filterDescription;
    juce::File start;
    std::unique_ptr<Callback> callback;
};

} // namespace Quenwick::test

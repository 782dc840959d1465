#pragma once

#include "parlo/CallQueue.h"
#include "state/AlertPopup.h"
#include "state/EditorSettings.h"
#include "state/FileChooserPopup.h"
#include "state/PluginState.h"
#include "state/PresetLoadTarget.h"

namespace Quenwick
{

/** The bank commands of the editor's configuration menu and program
    manager. Run on the message thread; every change of the state is posted
    to the audio thread through the target. */
class PresetCommands
{
public:
    struct Context
    {
        PresetLoadTarget& target;
        /** The editor's mirror of the state: what the user sees. */
        PluginState& editorState;
        AlertPopup& alerts;
        FileChooserPopup& chooser;
        EditorSettings& settings;
        /** Where exported files are written. */
        parlo::CallQueue& workerQueue;
        /** The user data folder with a trailing separator, or empty. */
        juce::String dataDirectory;
    };

    explicit PresetCommands (Context context);

    void loadPresets();
    void importPresets();
    void exportPresets();
    void exportPreset (int index);
    void restoreFactoryPresets();
    void removeAllPresets();
    /** Writes the bank to "default.svbank" at once, on this thread. Without
        a data folder there is nowhere to write it and nothing happens. */
    void setAsDefault();

    static constexpr const char* filterDescription = "Preset files";
    static constexpr const char* defaultBankName = "Selvora Presets";

private:
    void choosePresetsToLoad (bool importing);
    void chooseFileToSave (juce::ValueTree tree, const juce::String& proposedName, const juce::String& filter);
    juce::File startFolder() const;

    Context context;
};

} // namespace Quenwick

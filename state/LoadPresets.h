#pragma once

#include "state/AlertPopup.h"
#include "state/EditorSettings.h"
#include "state/FileChooserPopup.h"
#include "state/PresetLoadTarget.h"

namespace Quenwick
{

/** Loads the file the user chose: a ".svpreset" or ".fxp" is appended to
    the bank and selected; a ".svbank" or ".fxb" replaces the bank (load)
    or is appended to it (import). A VST bank holding presets that only
    sound like "Init" first asks whether to take just the designed ones.
    Files that cannot be used leave the state as it was and say so. Runs on
    the message thread. */
class LoadPresets : public FileChooserPopup::Callback
{
public:
    LoadPresets (PresetLoadTarget& target, AlertPopup& popup, EditorSettings& settings, bool importing);

    void fileChosen (const juce::File& file) override;

    static const char* const problemTitle;
    static const char* const missingFileMessage;
    static const char* const incompatibleFileMessage;
    static const char* const dismissButton;

private:
    void loadPreset (const juce::File& file, bool isVstProgram);
    void loadVstBank (const juce::File& file);
    void loadBank (juce::ValueTree bank, const juce::File& file);
    void askWhichPresets (juce::ValueTree bank, std::vector<int> designedIndices);

    PresetLoadTarget& target;
    AlertPopup& popup;
    EditorSettings& settings;
    bool importing;
};

} // namespace Quenwick

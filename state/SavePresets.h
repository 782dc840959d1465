#pragma once

#include "parlo/CallQueue.h"
#include "state/EditorSettings.h"
#include "state/FileChooserPopup.h"

namespace Quenwick
{

/** Writes a bank (a "presets" tree, as ".svbank") or one preset (as
    ".svpreset") to the file the user named, adding the extension when it
    is missing. The message thread only hands the tree over: the file is
    written on the worker queue. */
class SavePresets : public FileChooserPopup::Callback
{
public:
    /** tree must be a copy nobody else changes: the worker reads it. */
    SavePresets (juce::ValueTree tree, parlo::CallQueue& workerQueue, EditorSettings& settings);

    void fileChosen (const juce::File& file) override;

    /** The file written for the chosen one. */
    static juce::File withPresetExtension (const juce::File& chosen, const juce::ValueTree& tree);

private:
    juce::ValueTree tree;
    parlo::CallQueue& workerQueue;
    EditorSettings& settings;
};

} // namespace Quenwick

/*
 * Turns the editor's bank commands into file choosers, state posts or a direct file write. Loading
 * and saving hand the chooser an object that carries out the work once a file is picked, while the
 * two reset commands build a whole new state and post it to the target. Exports read the editor's
 * mirror of the state.
 */
#include "state/PresetCommands.h"

#include "state/LoadPresets.h"
#include "state/PresetFiles.h"
#include "state/SavePresets.h"
#include "state/SelvoraPresetProvider.h"
#include "state/StateTree.h"

namespace Quenwick
{

PresetCommands::PresetCommands (Context contextToUse) : context (std::move (contextToUse))
{
}

void PresetCommands::loadPresets() { choosePresetsToLoad (false); }
void PresetCommands::importPresets() { choosePresetsToLoad (true); }

void PresetCommands::choosePresetsToLoad (bool importing)
{
    const juce::String verb = importing ? "import" : "load";
    const juce::String filter = importing ? "*.svbank;*.svpreset;*.fxb;*.fxp" : "*.svbank;*.fxb";

    context.chooser.showFileChooser (
        FileChooserPopup::Mode::open, "Please select the file to " + verb, startFolder(), filter,
        filterDescription,
        std::make_unique<LoadPresets> (context.target, context.alerts, context.settings, importing));
}

void PresetCommands::exportPresets()
{
    // This is a deep copy, so edits made while the chooser is open do not reach the exported bank.
    auto bank = context.editorState.getPresets();
    auto name = bank[StateIds::name].toString();
    if (name.isEmpty())
        name = defaultBankName;
    chooseFileToSave (bank, name + bankFileExtension, "*.svbank");
}

void PresetCommands::exportPreset (int index)
{
    // getPreset returns the shared node, so it is copied before being handed on for saving. An
    // index outside the bank opens no chooser.
    auto preset = context.editorState.getPreset (index).createCopy();
    if (! preset.isValid())
        return;
    chooseFileToSave (preset, preset[StateIds::name].toString() + presetFileExtension, "*.svpreset");
}

void PresetCommands::chooseFileToSave (juce::ValueTree tree, const juce::String& proposedName,
                                       const juce::String& filter)
{
    // Preset names may hold characters that a file name cannot: "Bass/Lead.svpreset" is proposed
    // as "BassLead.svpreset".
    const auto proposed = startFolder().getChildFile (juce::File::createLegalFileName (proposedName));
    context.chooser.showFileChooser (
        FileChooserPopup::Mode::save, "Please select the file name", proposed, filter, filterDescription,
        std::make_unique<SavePresets> (std::move (tree), context.workerQueue, context.settings));
}

void PresetCommands::restoreFactoryPresets()
{
    context.target.setInteractive (false);
    context.target.postSetState (createDefaultState (SelvoraPresetProvider()));
}

void PresetCommands::removeAllPresets()
{
    // Input stops before the post, so the user cannot edit a state that is about to be replaced.
    context.target.setInteractive (false);

    const SelvoraPresetProvider provider;
    auto state = createDefaultState (provider);
    auto presets = state.getChildWithName (StateIds::presets);
    // presets is a handle into state, so these edits change state itself. One default preset is
    // put back because PluginState takes its preset parameter count from the first preset.
    presets.removeAllChildren (nullptr);
    presets.appendChild (createPreset (provider.getDefaultPreset()), nullptr);
    context.target.postSetState (state);
}

void PresetCommands::setAsDefault()
{
    if (context.dataDirectory.isEmpty())
        return;
    writeTreeToFile (context.editorState.getPresets(),
                     juce::File (context.dataDirectory + defaultBankFileName));
}

juce::File PresetCommands::startFolder() const
{
    const auto folder = context.settings.getCurrentDirectory();
    if (folder == juce::File() || ! folder.isDirectory())
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder;
}

} // namespace Quenwick

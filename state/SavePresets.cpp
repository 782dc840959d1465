/*
 * Settles the final path for a picked file, stores its folder in the settings, and queues the
 * write.
 */
#include "state/SavePresets.h"

#include "state/PresetFiles.h"
#include "state/StateTree.h"

namespace Quenwick
{

SavePresets::SavePresets (juce::ValueTree treeToSave, parlo::CallQueue& queue, EditorSettings& editorSettings)
    : tree (std::move (treeToSave)), workerQueue (queue), settings (editorSettings)
{
}

juce::File SavePresets::withPresetExtension (const juce::File& chosen, const juce::ValueTree& tree)
{
    // Only the tree type decides: anything but a bank is saved as a preset.
    const juce::String extension = tree.hasType (StateIds::presets) ? bankFileExtension : presetFileExtension;
    if (chosen.hasFileExtension (extension))
        return chosen;
    return chosen.withFileExtension (extension);
}

void SavePresets::fileChosen (const juce::File& chosen)
{
    const auto file = withPresetExtension (chosen, tree);
    settings.setCurrentDirectory (file.getParentDirectory());

    // The lambda owns its tree handle and path, so it does not depend on this object still
    // existing.
    workerQueue.call ([tree = tree, file] { writeTreeToFile (tree, file); });
}

} // namespace Quenwick

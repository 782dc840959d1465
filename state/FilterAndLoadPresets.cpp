/*
 * Turns the answer to the question into one bank and posts it to the target: a new bank built from
 * the designed presets, or the given bank itself.
 */
#include "state/FilterAndLoadPresets.h"

#include "state/StateTree.h"

namespace Quenwick
{

FilterAndLoadPresets::FilterAndLoadPresets (PresetLoadTarget& targetToLoad, juce::ValueTree bank,
                                            std::vector<int> designed, bool isImporting)
    : target (targetToLoad), presets (std::move (bank)), designedIndices (std::move (designed)),
      importing (isImporting)
{
}

void FilterAndLoadPresets::buttonPressed (int result)
{
    juce::ValueTree chosen;
    if (result == designedButton)
    {
        chosen = juce::ValueTree (StateIds::presets);
        for (int index : designedIndices)
        {
            // An index outside the bank gives an invalid child and is skipped. The copy is needed
            // because a tree can have only one parent.
            const auto preset = presets.getChild (index);
            if (preset.isValid())
                chosen.appendChild (preset.createCopy(), nullptr);
        }
    }
    else if (result == allButton)
    {
        chosen = presets;
    }

    // An unknown button leaves chosen invalid, with no children, so nothing is posted.
    if (chosen.getNumChildren() > 0)
        target.postLoadPresets (chosen, importing);
}

} // namespace Quenwick

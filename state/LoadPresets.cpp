/*
 * Reads the chosen file into a tree, validates it and only then passes it to the load target.
 * fileChosen picks the reader by extension, and failures in the readers or the checks reach it as
 * exceptions, which it turns into one alert. Single presets are appended and selected, while banks
 * go to loadBank. A VST bank with plain presets goes to askWhichPresets instead, where
 * FilterAndLoadPresets finishes the job after the user answers.
 */
#include "state/LoadPresets.h"

#include "state/DesignedPreset.h"
#include "state/FilterAndLoadPresets.h"
#include "state/OldChunks.h"
#include "state/PresetFiles.h"
#include "state/StateTree.h"
#include "state/VstFiles.h"

#include <stdexcept>

namespace Quenwick
{

const char* const LoadPresets::problemTitle = "Problems while loading file...";
const char* const LoadPresets::missingFileMessage =
    "The selected file does not exist. All parameters remain unchanged.";
const char* const LoadPresets::incompatibleFileMessage =
    "The selected file contains errors or is incompatible with this version of Selvora. "
    "All parameters remain unchanged.";
const char* const LoadPresets::dismissButton = "Dismiss";

namespace
{
/** A file that cannot be loaded; the reason is for the developer only. */
class InvalidFile : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

juce::ValueTree readVstProgramAsPreset (const juce::File& file)
{
    // The chunk stays in a local variable because the conversion reads straight from its bytes.
    const auto chunk = readVstProgramFile (file);
    return convertProgramChunk (chunk.getData(), chunk.getSize());
}

juce::ValueTree readVstBankAsPresets (const juce::File& file)
{
    const auto chunk = readVstBankFile (file);
    return convertBankChunk (chunk.getData(), chunk.getSize());
}
} // namespace

LoadPresets::LoadPresets (PresetLoadTarget& targetToLoad, AlertPopup& alertPopup, EditorSettings& editorSettings,
                          bool isImporting)
    : target (targetToLoad), popup (alertPopup), settings (editorSettings), importing (isImporting)
{
}

void LoadPresets::fileChosen (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        popup.showAlert (problemTitle, missingFileMessage, dismissButton, {}, nullptr);
        return;
    }

    // Remembered before the file is read, so the next chooser can start in this folder even if
    // loading fails.
    settings.setCurrentDirectory (file.getParentDirectory());
    const auto extension = file.getFileExtension();

    try
    {
        // The extension includes its dot and its case is ignored, so ".FXP" counts as a VST
        // program. An extension not named here is read as a native bank, and the checks decide
        // whether it is one.
        if (extension.equalsIgnoreCase (presetFileExtension) || extension.equalsIgnoreCase (".fxp"))
            loadPreset (file, extension.equalsIgnoreCase (".fxp"));
        else if (extension.equalsIgnoreCase (".fxb"))
            loadVstBank (file);
        else
            loadBank (readBankFile (file), file);
    }
    catch (const std::exception&)
    {
        // The message promises unchanged parameters. This holds because each path validates its
        // tree before it calls the target.
        popup.showAlert (problemTitle, incompatibleFileMessage, dismissButton, {}, nullptr);
    }
}

void LoadPresets::loadPreset (const juce::File& file, bool isVstProgram)
{
    const auto preset = isVstProgram ? readVstProgramAsPreset (file) : readPresetFile (file);
    if (! isValidPreset (preset))
        throw InvalidFile ("Invalid preset file");

    // The count before the insertion is the index of the appended preset: with 128 presets at 0 to
    // 127, the new one gets 128. The insertion has to be requested first, since the index names no
    // preset before it.
    const int index = target.getNumPresets();
    target.postInsertPreset (index, preset);
    target.startProgramChange (index);
}

void LoadPresets::loadVstBank (const juce::File& file)
{
    auto bank = readVstBankAsPresets (file);

    // Checked before the question too: either answer must load a valid bank.
    if (! isValidBank (bank))
        throw InvalidFile ("Invalid bank file");

    std::vector<int> designedIndices;
    // Collected in ascending order, which keeps the designed presets in bank order if only they
    // are loaded.
    for (int i = 0; i < bank.getNumChildren(); ++i)
        if (isDesignedPreset (bank.getChild (i)))
            designedIndices.push_back (i);

    // Without plain presets both answers would load the same bank, so the question is left out.
    // With 128 presets of which 40 are designed, 40 differs from 128 and the user is asked.
    if ((int) designedIndices.size() == bank.getNumChildren())
        loadBank (bank, file);
    else
        askWhichPresets (bank, std::move (designedIndices));
}

void LoadPresets::loadBank (juce::ValueTree bank, const juce::File& file)
{
    // Native banks arrive here unchecked; a VST bank has already passed this test.
    if (! isValidBank (bank))
        throw InvalidFile ("Invalid bank file");

    // The bank is named after its file, so "Leads.fxb" becomes "Leads". The parameter shares its
    // data with the caller's tree, which therefore gets the name too.
    bank.setProperty (StateIds::name, file.getFileNameWithoutExtension(), nullptr);
    target.setInteractive (false);
    target.postLoadPresets (bank, importing);
}

void LoadPresets::askWhichPresets (juce::ValueTree bank, std::vector<int> designedIndices)
{
    const auto total = juce::String (bank.getNumChildren());
    const auto designed = juce::String ((int) designedIndices.size());
    // With 128 presets and 40 designed ones, the text reports 88 plain ones.
    const auto plain = juce::String (bank.getNumChildren() - (int) designedIndices.size());
    const juce::String verb = importing ? "import" : "load";

    const auto message = "The bank contains " + total + " presets. Only " + designed
                       + " of the presets look designed and interesting, while " + plain
                       + " of the presets provide merely the sound of the empty Selvora default preset.\n\n"
                       + "Do you want to " + verb + " all " + total + " presets? or only the " + designed
                       + " designed presets?";

    // The labels stand in the order of designedButton and allButton. The callback keeps the target
    // and the bank but no reference to this object, so it still works if another chooser has
    // deleted this one by the time the user answers.
    popup.showAlert (importing ? "Import all presets?" : "Load all presets?", message, "Designed", "All",
                     std::make_unique<FilterAndLoadPresets> (target, bank, std::move (designedIndices), importing));
}

} // namespace Quenwick

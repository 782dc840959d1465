// The editor settings file: whatever it holds, loading it leaves a valid
// settings tree — the tree in the file when it holds one, else a new empty
// "editor" tree.

#include "tests/fuzz/FuzzCheck.h"

#include "state/EditorSettings.h"
#include "state/TreeReader.h"

using namespace Quenwick;

namespace
{
/** A folder of this process's own for the settings file. */
struct SettingsFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("selvora-fuzz-settings", {}, false);

    SettingsFolder() { folder.createDirectory(); }
    ~SettingsFolder() { folder.deleteRecursively(); }

    juce::String path() const { return folder.getFullPathName() + juce::File::getSeparatorString(); }
};

SettingsFolder& settingsFolder()
{
    static SettingsFolder instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    settingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = settingsFolder().folder.getChildFile (juce::String (EditorSettings::fileName) + EditorSettings::fileExtension);
    Fuzz::check (file.replaceWithData (data, size), "the settings file is written");

    EditorSettings settings;
    settings.load (settingsFolder().path(), EditorSettings::fileName);
    const auto loaded = settings.getTree();
    Fuzz::check (loaded.isValid(), "loading leaves a valid tree");

    const auto tree = readTreeFromData (data, size);
    if (tree.isValid())
        Fuzz::check (Fuzz::bytesOf (loaded) == Fuzz::bytesOf (tree), "a tree in the file is loaded as it is");
    else
        Fuzz::check (loaded.hasType ("editor") && loaded.getNumProperties() == 0 && loaded.getNumChildren() == 0,
                     "a file without a tree gives a new empty settings tree");

    settings.getCurrentDirectory();
    Fuzz::check (! settings.hasChanges(), "loading changes nothing");
    return 0;
}

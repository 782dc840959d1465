/*
 * Keeps the settings as a value tree in memory and brings it to disk only after a real change.
 * load chooses the file and fills the tree, setCurrentDirectory marks a change when the path
 * differs, and save writes the tree and clears the mark. The free functions at the end forward to
 * one shared instance. Until load has chosen a file, changes stay in memory and save writes
 * nothing.
 */
#include "state/EditorSettings.h"

#include "state/PresetFiles.h"
#include "state/TreeReader.h"

namespace Quenwick
{

namespace
{
const juce::Identifier editorType { "editor" };
const juce::Identifier currentDirectoryProperty { "currentDirectory" };

/** The stored folder's path; a value that is not a text counts as none. */
juce::String storedPath (const juce::ValueTree& settings)
{
    const auto& value = settings[currentDirectoryProperty];
    return value.isString() ? value.toString() : juce::String();
}
} // namespace

void EditorSettings::load (const juce::String& directory, const juce::String& name)
{
    // Without a data folder the settings live in memory only: a relative
    // path would land in whatever folder the host runs in.
    const auto path = directory + name + fileExtension;
    // The path is joined without a separator, so directory has to end with one: "/data/" and
    // "editor" give "/data/editor.data". An empty File stands for "memory only" in save.
    file = directory.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    // Cleared first, so that loading again never keeps the previous tree when the new file is
    // missing.
    settings = {};
    if (file != juce::File() && file.existsAsFile())
        settings = readTreeFromFile (file);
    if (! settings.isValid())
        settings = juce::ValueTree (editorType);

    settingsChanged = false;
    loaded = true;
}

void EditorSettings::save()
{
    if (settingsChanged && settings.isValid() && file != juce::File())
        writeTreeToFile (settings, file);
    // Cleared even when there was no file to write to, so a later save does nothing until the next
    // change.
    settingsChanged = false;
}

juce::File EditorSettings::getCurrentDirectory() const
{
    const auto path = storedPath (settings);
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void EditorSettings::setCurrentDirectory (const juce::File& folder)
{
    // Properties cannot be stored in an invalid tree, so a call made before load creates the tree
    // here.
    if (! settings.isValid())
        settings = juce::ValueTree (editorType);

    const auto path = folder.getFullPathName();
    // Choosing the same folder again must not mark a change, or save would rewrite an identical
    // file.
    if (storedPath (settings) == path)
        return;

    settings.setProperty (currentDirectoryProperty, path, nullptr);
    settingsChanged = true;
}

void EditorSettings::useHomeDirectoryIfMissing()
{
    const auto folder = getCurrentDirectory();
    if (folder == juce::File() || ! folder.isDirectory())
        setCurrentDirectory (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

EditorSettings& EditorSettings::processWide()
{
    // Created at the first call and kept until the process ends, so it outlives a single editor.
    static EditorSettings settings;
    return settings;
}

void loadEditorSettings (const juce::String& directory, const juce::String& name)
{
    EditorSettings::processWide().load (directory, name);
}

void saveEditorSettings() { EditorSettings::processWide().save(); }
juce::File getCurrentDirectory() { return EditorSettings::processWide().getCurrentDirectory(); }
void setCurrentDirectory (const juce::File& folder) { EditorSettings::processWide().setCurrentDirectory (folder); }

} // namespace Quenwick

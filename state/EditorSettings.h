#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Quenwick
{

/** What the editor remembers between sessions: the folder last used in a
    file chooser. One instance serves every plug-in instance of the process
    (processWide); it is used on the message thread only. */
class EditorSettings
{
public:
    static constexpr const char* fileName = "editor";
    static constexpr const char* fileExtension = ".data";

    /** Reads directory + name + ".data". A missing file, or one that does
        not hold a tree, leaves a new empty "editor" tree. */
    void load (const juce::String& directory, const juce::String& name);
    bool isLoaded() const noexcept { return loaded; }

    /** Writes the settings back when they changed since they were loaded
        or last saved; a file that cannot be written is left alone. */
    void save();

    juce::File getCurrentDirectory() const;
    /** Stores folder when it differs from the stored one. */
    void setCurrentDirectory (const juce::File& folder);
    /** Falls back to the user's home folder when the stored folder is
        unset or gone (done when an editor opens). */
    void useHomeDirectoryIfMissing();

    bool hasChanges() const noexcept { return settingsChanged; }
    juce::ValueTree getTree() const { return settings; }

    static EditorSettings& processWide();

private:
    juce::ValueTree settings;
    juce::File file;
    bool settingsChanged = false;
    bool loaded = false;
};

/** The process-wide settings. */
void loadEditorSettings (const juce::String& directory, const juce::String& name);
void saveEditorSettings();
juce::File getCurrentDirectory();
void setCurrentDirectory (const juce::File& folder);

} // namespace Quenwick

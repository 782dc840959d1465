#pragma once

#include <juce_core/juce_core.h>

namespace Quenwick::test
{

/** A fresh, empty folder that is deleted with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder() { folder.getFile().createDirectory(); }
    ~TemporaryFolder() { folder.getFile().deleteRecursively(); }

    juce::File get() const { return folder.getFile(); }
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    /** The folder's path with a trailing separator. */
    juce::String path() const { return folder.getFile().getFullPathName() + juce::File::getSeparatorString(); }

private:
    juce::TemporaryFile folder;
};

} // namespace Quenwick::test

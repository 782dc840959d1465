/*
 * Turns a path or identifier into a plug-in instance. Extra LV2 folders are scanned first, so that
 * a URI from one of them can be found when the formats are asked what the target contains. One
 * description is chosen from the answers and instantiated, and a failure comes back as a null
 * instance with an error text.
 */
#include "PluginLoader.h"

namespace Quenwick::Render
{
namespace
{
/** Plug-in files are given relative to the working directory; URIs are left alone. */
juce::String resolveTarget (const juce::String& fileOrIdentifier)
{
    // getChildFile returns an absolute path unchanged. A URI normally names no existing file and
    // so passes through as given.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (fileOrIdentifier);
    return file.exists() ? file.getFullPathName() : fileOrIdentifier;
}

void addLv2SearchPaths (juce::AudioPluginFormatManager& formatManager, const juce::StringArray& lv2Paths)
{
    if (lv2Paths.isEmpty())
        return;

    for (auto* format : formatManager.getFormats())
        if (format->getName() == "LV2")
            format->searchPathsForPlugins (juce::FileSearchPath (lv2Paths.joinIntoString (";")), false, false);
}

// Falls back to the first entry when none is an instrument, and returns null for an empty list.
// The pointer belongs to the array and is valid only as long as it.
const juce::PluginDescription* choose (const juce::OwnedArray<juce::PluginDescription>& found)
{
    for (const auto* description : found)
        if (description->isInstrument)
            return description;
    return found.isEmpty() ? nullptr : found.getFirst();
}
} // namespace

LoadedPlugin loadPlugin (juce::AudioPluginFormatManager& formatManager,
                         const juce::String& fileOrIdentifier,
                         const juce::StringArray& lv2Paths,
                         double sampleRate,
                         int blockSize)
{
    LoadedPlugin result;
    addLv2SearchPaths (formatManager, lv2Paths);
    const auto target = resolveTarget (fileOrIdentifier);

    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formatManager.getFormats())
        if (format->fileMightContainThisPluginType (target))
            format->findAllTypesForFile (found, target);

    const auto* description = choose (found);
    if (description == nullptr)
    {
        result.error = "no VST, VST3 or LV2 plug-in found at \"" + fileOrIdentifier + "\"";
        return result;
    }

    // Copied, because found and its descriptions are destroyed on return.
    result.description = *description;
    result.instance = formatManager.createPluginInstance (*description, sampleRate, blockSize, result.error);

    if (result.instance == nullptr)
    {
        if (result.error.isEmpty())
            result.error = "the plug-in \"" + description->name + "\" could not be instantiated";
        return result;
    }

    // Done before the caller reads the channel count. An instance without an output bus gives null
    // here and is left as it is.
    if (auto* output = result.instance->getBus (false, 0))
        if (output->getNumberOfChannels() != 2)
            output->setCurrentLayout (juce::AudioChannelSet::stereo());

    return result;
}

} // namespace Quenwick::Render

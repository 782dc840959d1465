#include "plugin/DataDirectory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quenwick
{

const char* const DataDirectory::FailureNotice::title = "Selvora";
const char* const DataDirectory::FailureNotice::message =
    "There were problems initializing Selvora Virtual Instrument. Selvora was unable to create "
    "a directory to hold defaults data. Selvora will continue with limited capabilities.";

DataDirectory::FailureNotice::FailureNotice (Presenter presenterToUse)
    : presenter (std::move (presenterToUse))
{
}

void DataDirectory::FailureNotice::showOnce()
{
    if (shown.exchange (true))
        return;

    ++timesShown;
    if (presenter)
        presenter (title, message);
}

DataDirectory::FailureNotice& DataDirectory::FailureNotice::processWide()
{
    // The box is opened from the message loop, never inside the host's
    // call that created the plug-in.
    static FailureNotice notice ([] (const juce::String& t, const juce::String& m)
    {
        juce::MessageManager::callAsync ([t, m]
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, t, m);
        });
    });
    return notice;
}

namespace
{
// Creates `folder` and its missing parents. Another instance may create any
// of them at the same moment; a level counts as made when it is there.
bool makeDirectory (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent == folder || ! makeDirectory (parent))
        return false;

    folder.createDirectory();
    return folder.isDirectory();
}
} // namespace

juce::File DataDirectory::getStandardLocation()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quenwick/Selvora");
}

juce::String DataDirectory::prepare (const juce::File& location, FailureNotice& notice)
{
    const bool hasPath = location.getFullPathName().isNotEmpty();

    if (hasPath && location.exists() && ! location.isDirectory())
        location.deleteFile();

    if (! hasPath || ! makeDirectory (location))
        notice.showOnce();

    if (hasPath && location.isDirectory())
        return location.getFullPathName() + juce::File::getSeparatorString();

    return {};
}

} // namespace Quenwick

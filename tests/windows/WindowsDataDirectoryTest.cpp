// The user data folder on Windows: "Quenwick/Selvora" in the user's roaming
// application data folder, as the shell reports that folder.

#include "plugin/DataDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

using Quenwick::DataDirectory;

namespace
{
// A failed lookup yields an empty juce::File, which is not a directory, so the caller's ASSERT
// reports it.
juce::File roamingApplicationData()
{
    PWSTR path = nullptr;
    const auto result = SHGetKnownFolderPath (FOLDERID_RoamingAppData, 0, nullptr, &path);
    const juce::File folder (result == S_OK ? juce::String (path) : juce::String());
    // The shell allocates the path and the caller must free it, also after a failure. The
    // juce::String above has already copied the text.
    CoTaskMemFree (path);
    return folder;
}
} // namespace

TEST (WindowsDataDirectoryTest, IsQuenwickSelvoraInTheRoamingApplicationData)
{
    const auto roaming = roamingApplicationData();
    ASSERT_TRUE (roaming.isDirectory()) << roaming.getFullPathName();

    const auto expected = roaming.getChildFile ("Quenwick").getChildFile ("Selvora");
    EXPECT_EQ (DataDirectory::getStandardLocation().getFullPathName(), expected.getFullPathName());
}

TEST (WindowsDataDirectoryTest, PreparedPathEndsWithABackslash)
{
    // The notice's callback counts its calls through this reference, so a count of zero at the end
    // shows that prepare reported no failure.
    int presented = 0;
    DataDirectory::FailureNotice notice ([&presented] (const juce::String&, const juce::String&) { ++presented; });

    const auto path = DataDirectory::prepare (DataDirectory::getStandardLocation(), notice);
    // Checked after prepare, when the folder has to exist whether or not it did before.
    EXPECT_TRUE (DataDirectory::getStandardLocation().isDirectory());
    EXPECT_EQ (path, DataDirectory::getStandardLocation().getFullPathName() + "\\");
    EXPECT_EQ (presented, 0);
}

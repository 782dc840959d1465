// Ardour 7, an independent VST 2 host, with the built library: its plug-in
// scanner, and a headless session that plays Selvora on a MIDI track.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

const char* const ardourLibraries = "/usr/lib/ardour7";
const char* const scanner = "/usr/lib/ardour7/ardour-vst-scanner";
const char* const luaSession = "/usr/bin/ardour7-lua";

std::string run (const std::string& command)
{
    std::string output;
    if (auto* pipe = popen ((command + " 2>&1").c_str(), "r"))
    {
        std::array<char, 4096> buffer {};
        while (std::fgets (buffer.data(), (int) buffer.size(), pipe) != nullptr)
            output += buffer.data();
        pclose (pipe);
    }
    return output;
}

/** A private Ardour configuration and cache, so that nothing of the user's is read or written. */
class Ardour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! fs::exists (scanner) || ! fs::exists (luaSession))
            GTEST_SKIP() << "Ardour 7 is not installed (" << scanner << " or " << luaSession
                         << " missing); apt-get install ardour to run this test";

        root = fs::temp_directory_path() / ("selvora-ardour-" + std::to_string (::getpid()));
        fs::remove_all (root);
        fs::create_directories (root / "config" / "ardour7");
        fs::create_directories (root / "cache");

        // The dummy backend is hidden by default; the VST 2 path is the build folder.
        std::ofstream (root / "config" / "ardour7" / "config")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
            << "    <Option name=\"hide-dummy-backend\" value=\"0\"/>\n"
            << "    <Option name=\"plugin-path-lxvst\" value=\"" << fs::path (SELVORA_VST2_PATH).parent_path().string()
            << "\"/>\n  </Config>\n</Ardour>\n";
    }

    void TearDown() override
    {
        if (! root.empty())
            fs::remove_all (root);
    }

    std::string environment() const
    {
        return "HOME='" + root.string() + "' XDG_CONFIG_HOME='" + (root / "config").string() + "' XDG_CACHE_HOME='"
               + (root / "cache").string() + "' ";
    }

    std::string scan()
    {
        return run (environment() + "LD_LIBRARY_PATH=" + ardourLibraries + " " + scanner + " -v -f '"
                    + SELVORA_VST2_PATH + "'");
    }

    fs::path root;
};

TEST_F (Ardour, ScannerSeesQuenwickSelvoraAsAStereoInstrumentWithEditor)
{
    const auto output = scan();

    for (const auto* expected : { "name=\"Selvora\"", "creator=\"Quenwick\"", "category=\"Instrument\"",
                                  "n_inputs=\"0\"", "n_outputs=\"2\"", "n_midi_inputs=\"1\"",
                                  "n_midi_outputs=\"0\"", "is_instrument=\"1\"", "can_process_replace=\"1\"",
                                  "has_editor=\"1\"" })
        EXPECT_NE (output.find (expected), std::string::npos) << expected << " missing from:\n" << output;
}

double peakOf (const std::string& output, const std::string& phase)
{
    std::smatch match;
    const std::regex line ("peak " + phase + " (-?inf|-?[0-9.e+-]+)");
    if (! std::regex_search (output, match, line))
        return std::numeric_limits<double>::quiet_NaN();
    return match[1] == "-inf" ? -std::numeric_limits<double>::infinity() : std::stod (match[1]);
}

// A note played into the track's input is heard on the track's output.
TEST_F (Ardour, SessionPlaysSelvoraOnAMidiTrack)
{
    scan();   // Ardour lists VST 2 plug-ins from its scan cache
    const auto output = run (environment() + luaSession + " '" + SELVORA_ARDOUR_SCRIPT + "' '"
                             + (root / "session").string() + "'");

    ASSERT_NE (output.find ("instrument Selvora"), std::string::npos) << output;
    EXPECT_LT (peakOf (output, "before"), -100.0) << output;
    EXPECT_FALSE (std::isnan (peakOf (output, "during"))) << output;

    EXPECT_GT (peakOf (output, "during"), -60.0) << output;
}

} // namespace

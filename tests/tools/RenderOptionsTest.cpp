/*
 * Feeds command lines to the option parser and checks its three possible outcomes: filled-in
 * options, a request for help, or an error text. The lines are written as plain strings and split
 * at spaces into the argument list the parser takes. Accepted lines are checked field by field,
 * while refused ones run through a table that pairs each line with a fragment of the expected
 * message.
 */
#include "RenderOptions.h"

#include <gtest/gtest.h>

namespace Quenwick::Render
{
namespace
{
// No quote characters are passed, so quotes do not group words and no argument here can contain a
// space. An empty string gives an empty list, which the NoArguments case uses.
juce::StringArray split (const char* commandLine)
{
    return juce::StringArray::fromTokens (commandLine, " ", "");
}

TEST (RenderOptions, DefaultsWithOnlyAPlugin)
{
    const auto parsed = parseRenderOptions (split ("plugin.so"));
    ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
    const auto& options = *parsed.options;
    EXPECT_EQ (options.plugin, "plugin.so");
    EXPECT_EQ (options.sampleRate, 44100.0);
    EXPECT_EQ (options.blockSize, 512);
    // The length stays unset when it is not given, so a caller can tell a missing option from a
    // chosen value.
    EXPECT_FALSE (options.seconds.has_value());
    EXPECT_EQ (options.midiFile, juce::File());
    EXPECT_EQ (options.outFile, juce::File());
    EXPECT_EQ (options.stateFile, juce::File());
    EXPECT_TRUE (options.parameters.empty());
    EXPECT_FALSE (options.expectSound);
}

TEST (RenderOptions, EveryOptionIsRead)
{
    // The plug-in stands between options to show that its position is free. The string pieces are
    // joined by the compiler, so each needs its trailing space to keep the arguments apart.
    const auto parsed = parseRenderOptions (split ("--rate 96000 --block 1 --seconds 2.5 urn:x:y --midi a.mid "
                                                   "--out o.wav --state s.bin --param 3=0.25 --param 121=1 "
                                                   "--lv2-path /opt/lv2 --expect-sound"));
    ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
    const auto& options = *parsed.options;
    // Relative file names are resolved against the working directory, so the expected paths are
    // built from it as well.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    EXPECT_EQ (options.plugin, "urn:x:y");
    EXPECT_EQ (options.sampleRate, 96000.0);
    EXPECT_EQ (options.blockSize, 1);
    EXPECT_EQ (options.seconds, 2.5);
    EXPECT_EQ (options.midiFile, cwd.getChildFile ("a.mid"));
    EXPECT_EQ (options.outFile, cwd.getChildFile ("o.wav"));
    EXPECT_EQ (options.stateFile, cwd.getChildFile ("s.bin"));
    EXPECT_EQ (options.lv2Paths, juce::StringArray ("/opt/lv2"));
    // --param may be repeated; the pairs of index and value keep the order of the command line.
    ASSERT_EQ (options.parameters.size(), 2u);
    EXPECT_EQ (options.parameters[0], std::make_pair (3, 0.25f));
    EXPECT_EQ (options.parameters[1], std::make_pair (121, 1.0f));
    EXPECT_TRUE (options.expectSound);
}

TEST (RenderOptions, HelpWinsOverEverythingElse)
{
    // The invalid rate comes before --help, so the parser must not give up at the first bad value
    // without having looked for the help option.
    const auto parsed = parseRenderOptions (split ("plugin.so --rate nonsense --help"));
    EXPECT_TRUE (parsed.helpRequested);
    EXPECT_FALSE (parsed.options.has_value());
}

// A command line that must be refused. The name becomes part of the test name, so it has to be
// unique and made of letters, digits or underscores.
struct RejectedCase
{
    const char* name;
    const char* commandLine;
    const char* errorContains;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RejectedCase. Without it, a failure would print the struct as raw bytes.
void PrintTo (const RejectedCase& rejected, std::ostream* stream)
{
    *stream << '"' << rejected.commandLine << '"';
}

class RejectedCommandLine : public ::testing::TestWithParam<RejectedCase> {};

// A refusal has neither options nor a help request. Only a fragment of the message is compared, so
// the rest of its wording can change freely.
TEST_P (RejectedCommandLine, IsRejectedWithAReason)
{
    const auto parsed = parseRenderOptions (split (GetParam().commandLine));
    EXPECT_FALSE (parsed.options.has_value());
    EXPECT_FALSE (parsed.helpRequested);
    EXPECT_TRUE (parsed.error.contains (GetParam().errorContains)) << parsed.error;
}

// The numeric cases sit just outside a limit or check that text is not half read: 7999 and 65537
// miss their ranges by one, 2.5 must not be cut to a block of 2, and "x" or an empty value must
// not pass as 0.
INSTANTIATE_TEST_SUITE_P (RenderOptions, RejectedCommandLine, ::testing::Values (
    RejectedCase { "NoArguments", "", "no plug-in" },
    RejectedCase { "NoPlugin", "--rate 48000", "no plug-in" },
    RejectedCase { "TwoPlugins", "a.so b.so", "more than one plug-in" },
    RejectedCase { "MissingValue", "a.so --out", "missing value after --out" },
    RejectedCase { "UnknownOption", "a.so --volume 3", "unknown option --volume" },
    RejectedCase { "RateTooLow", "a.so --rate 7999", "--rate" },
    RejectedCase { "RateNotANumber", "a.so --rate 44.1k", "--rate" },
    RejectedCase { "BlockZero", "a.so --block 0", "--block" },
    RejectedCase { "BlockTooLarge", "a.so --block 65537", "--block" },
    RejectedCase { "BlockFraction", "a.so --block 2.5", "--block" },
    RejectedCase { "SecondsZero", "a.so --seconds 0", "--seconds" },
    RejectedCase { "SecondsNegative", "a.so --seconds -1", "--seconds" },
    RejectedCase { "ParamWithoutValue", "a.so --param 3", "--param" },
    RejectedCase { "ParamAboveOne", "a.so --param 3=1.5", "--param" },
    RejectedCase { "ParamNegativeIndex", "a.so --param -1=0.5", "--param" },
    RejectedCase { "ParamIndexNotANumber", "a.so --param x=0.5", "--param" },
    RejectedCase { "ParamEmptyValue", "a.so --param 3=", "--param" }),
    [] (const ::testing::TestParamInfo<RejectedCase>& info) { return std::string (info.param.name); });

} // namespace
} // namespace Quenwick::Render

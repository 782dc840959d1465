/*
 * Turns the command line into a RenderOptions value or a message saying why it was rejected. The
 * main loop goes through the arguments once; options with a value consume two entries, and a bare
 * word names the plug-in. Text values go through small parsers that return an empty optional on
 * bad input, and the loop adds the range checks and the wording. The first error ends parsing, so
 * partly filled options do not reach the caller.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

namespace Quenwick::Render
{
namespace
{
// Both ends of these limits are accepted. The error texts below repeat the numbers, so change them
// together.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;
constexpr int maxBlockSize = 65536;
constexpr double maxSeconds = 3600.0;

// Accepts a finite decimal number with optional surrounding spaces, and nothing else.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character filter keeps out forms that strtod would accept, such as "inf", "nan" and
    // hexadecimal "0x10".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    char* end = nullptr;
    const auto value = std::strtod (trimmed.toRawUTF8(), &end);
    // The end pointer catches text that passes the filter but is not one number: for "1-2" strtod
    // stops at the minus sign. An overflowing "1e999" gives infinity and is refused by isfinite.
    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Takes unsigned digits only, so a result is never negative. At most nine digits are allowed, and
// 999999999 still fits into a 32-bit int.
std::optional<int> parseInteger (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return std::nullopt;
    return trimmed.getIntValue();
}

/** "I=V" with a host parameter index I and a normalised value V in 0..1. */
std::optional<std::pair<int, float>> parseParameter (const juce::String& text)
{
    if (! text.containsChar ('='))
        return std::nullopt;

    // Both halves split at the first equals sign: "3=0.5" gives index 3 and value 0.5. In
    // "3=0.5=1" the second half is "0.5=1", which parseNumber refuses.
    const auto index = parseInteger (text.upToFirstOccurrenceOf ("=", false, false));
    const auto value = parseNumber (text.fromFirstOccurrenceOf ("=", false, false));
    if (! index || ! value || *value < 0.0 || *value > 1.0)
        return std::nullopt;
    return std::make_pair (*index, (float) *value);
}

// Leaves the options empty, which is how the caller recognises a rejected command line.
ParsedOptions failure (const juce::String& message)
{
    ParsedOptions result;
    result.error = message;
    return result;
}
} // namespace

ParsedOptions parseRenderOptions (const juce::StringArray& arguments)
{
    // Looked for anywhere in the list before other parsing, so help is shown even beside invalid
    // arguments.
    if (arguments.contains ("--help") || arguments.contains ("-h"))
    {
        ParsedOptions result;
        result.helpRequested = true;
        return result;
    }

    RenderOptions options;
    bool havePlugin = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Handled before the general option branch, because this flag takes no value and would
        // otherwise swallow the next argument.
        if (argument == "--expect-sound")
        {
            options.expectSound = true;
            continue;
        }

        if (argument.startsWith ("-"))
        {
            // Every option that gets this far needs a value, so an unknown option in last place is
            // reported as a missing value.
            if (i + 1 >= arguments.size())
                return failure ("missing value after " + argument);

            // Advances the loop index as well, so the value is not read again as an option or
            // plug-in name. It may itself begin with a dash.
            const auto& value = arguments[++i];

            if (argument == "--midi")
                options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (argument == "--out")
                options.outFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (argument == "--state")
                options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (argument == "--lv2-path")
                options.lv2Paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName());
            else if (argument == "--rate")
            {
                const auto rate = parseNumber (value);
                if (! rate || *rate < minSampleRate || *rate > maxSampleRate)
                    return failure ("--rate needs a sample rate from 8000 to 768000 Hz, not \"" + value + "\"");
                options.sampleRate = *rate;
            }
            else if (argument == "--block")
            {
                const auto block = parseInteger (value);
                if (! block || *block < 1 || *block > maxBlockSize)
                    return failure ("--block needs a block size from 1 to 65536 samples, not \"" + value + "\"");
                options.blockSize = *block;
            }
            else if (argument == "--seconds")
            {
                const auto seconds = parseNumber (value);
                if (! seconds || *seconds <= 0.0 || *seconds > maxSeconds)
                    return failure ("--seconds needs a duration above 0 and up to 3600, not \"" + value + "\"");
                options.seconds = *seconds;
            }
            else if (argument == "--param")
            {
                const auto parameter = parseParameter (value);
                if (! parameter)
                    return failure ("--param needs INDEX=VALUE with VALUE in 0..1, not \"" + value + "\"");
                // Appended without looking for duplicates, which keeps the command-line order.
                options.parameters.push_back (*parameter);
            }
            else
                return failure ("unknown option " + argument);

            continue;
        }

        // A second bare word is an error and does not replace the first one.
        if (havePlugin)
            return failure ("more than one plug-in given: \"" + options.plugin + "\" and \"" + argument + "\"");

        options.plugin = argument;
        havePlugin = true;
    }

    if (! havePlugin)
        return failure ("no plug-in given");

    ParsedOptions result;
    result.options = std::move (options);
    return result;
}

// The defaults quoted here are plain text, so they have to be kept in step with RenderOptions and
// releaseTailSeconds.
juce::String renderUsage()
{
    return "usage: selvora-render PLUGIN [options]\n"
           "  PLUGIN            a VST 2 library (.so), a VST 3 bundle (.vst3) or an LV2 plug-in URI\n"
           "  --midi FILE       render this standard MIDI file instead of the built-in phrase\n"
           "  --out FILE        write the output as a 32-bit float WAV file\n"
           "  --rate HZ         sample rate (default 44100)\n"
           "  --block N         block size in samples (default 512)\n"
           "  --seconds S       length of the render (default: the phrase plus 2 s)\n"
           "  --state FILE      load this raw state chunk with setStateInformation first\n"
           "  --param I=V       set host parameter I to the normalised value V (repeatable)\n"
           "  --lv2-path DIR    also search DIR for LV2 bundles (repeatable)\n"
           "  --expect-sound    exit with an error when the output is silent or not finite\n";
}

} // namespace Quenwick::Render

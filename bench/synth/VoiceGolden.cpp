// Reference renders of the voice, to check that a change in how the units
// compute leaves the sound as it was:
//
//     synth_voice_golden write <directory>     stores the renders
//     synth_voice_golden compare <directory> [limit]
//                                              renders again and compares
//
// Four renders of the test phrase (VoiceScenarios.h): the "Init" settings
// and the worst case, each at 44.1 and 96 kHz, in 512-sample host blocks.
// Each file holds the left channel, then the right one, as raw 32-bit
// floats. compare prints, per render, how many samples differ, the largest
// difference and the difference's RMS relative to the reference's RMS, and
// fails when that exceeds the limit (default 1e-5) or the lengths differ.
//
// The voice is sensitive to the last bit: its DC blocks and resonant
// feedback paths turn a one-ulp change of the drive's output into relative
// differences of about 1e-3 (up to 2e-2 at 96 kHz with every module on).
// A change that only rounds differently (a fused multiply-add, say) is
// judged against that: compare with a limit of 2e-2 and check that the
// figures stay those a one-ulp change gives.

#include "VoiceScenarios.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

struct Render
{
    const char* name;
    bool worst;
    double rate;
};

constexpr Render renders[] = {
    { "init-44100", false, 44100.0 },
    { "init-96000", false, 96000.0 },
    { "worst-44100", true, 44100.0 },
    { "worst-96000", true, 96000.0 },
};

constexpr double defaultMaxRelativeRms = 1.0e-5;

std::vector<float> renderOne (const Render& r)
{
    VoiceBench::VoicePlayer player (r.rate, r.worst ? VoiceBench::worstCaseSettings() : VoiceBench::initSettings());
    auto [left, right] = VoiceBench::renderPhrase (player, VoiceBench::testPhrase(), VoiceBench::testPhraseSeconds, 512);
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

std::string pathOf (const std::string& directory, const Render& r)
{
    return directory + "/" + r.name + ".f32";
}

bool write (const std::string& directory)
{
    for (const auto& r : renders)
    {
        const auto samples = renderOne (r);
        std::ofstream file (pathOf (directory, r), std::ios::binary);
        file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
        if (! file)
            return false;
        std::printf ("%-12s %zu samples written\n", r.name, samples.size());
    }
    return true;
}

bool compare (const std::string& directory, double maxRelativeRms)
{
    bool allWithin = true;
    for (const auto& r : renders)
    {
        std::ifstream file (pathOf (directory, r), std::ios::binary | std::ios::ate);
        if (! file)
        {
            std::printf ("%-12s missing reference\n", r.name);
            allWithin = false;
            continue;
        }
        std::vector<float> reference ((size_t) file.tellg() / sizeof (float));
        file.seekg (0);
        file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));

        const auto samples = renderOne (r);
        if (samples.size() != reference.size())
        {
            std::printf ("%-12s length %zu, reference %zu\n", r.name, samples.size(), reference.size());
            allWithin = false;
            continue;
        }

        size_t differing = 0;
        double largest = 0.0, differenceSquares = 0.0, referenceSquares = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double d = (double) samples[i] - (double) reference[i];
            if (std::memcmp (&samples[i], &reference[i], sizeof (float)) != 0)
                ++differing;
            largest = std::max (largest, std::abs (d));
            differenceSquares += d * d;
            referenceSquares += (double) reference[i] * reference[i];
        }
        const double relativeRms = referenceSquares > 0.0 ? std::sqrt (differenceSquares / referenceSquares)
                                                          : std::sqrt (differenceSquares);
        const bool within = relativeRms <= maxRelativeRms && std::isfinite (relativeRms);
        allWithin = allWithin && within;
        std::printf ("%-12s %s: %zu of %zu samples differ, max |diff| %.3g, relative RMS %.3g\n", r.name,
                     differing == 0 ? "identical" : (within ? "within tolerance" : "DIFFERENT"),
                     differing, samples.size(), largest, relativeRms);
    }
    return allWithin;
}

} // namespace

int main (int argc, char** argv)
{
    const bool writing = argc == 3 && std::strcmp (argv[1], "write") == 0;
    const bool comparing = (argc == 3 || argc == 4) && std::strcmp (argv[1], "compare") == 0;
    const double limit = argc == 4 ? std::atof (argv[3]) : defaultMaxRelativeRms;
    if (! (writing || comparing) || ! (limit >= 0.0))
    {
        std::fprintf (stderr, "usage: %s write <directory> | compare <directory> [max relative RMS]\n", argv[0]);
        return 2;
    }
    const bool ok = writing ? write (argv[2]) : compare (argv[2], limit);
    return ok ? 0 : 1;
}

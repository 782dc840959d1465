/*
 * Turns measured features into readable failure messages, where an empty list means a pass.
 * checkPresetRules judges one preset against fixed limits. checkBank first does that for the whole
 * bank while collecting loudness, centroid and feature vectors, then goes over the presets again,
 * because the medians are known only once the bank has been read.
 */
#include "QualityRules.h"

#include <algorithm>
#include <cmath>

namespace Quenwick::PresetDesign
{

namespace
{
using L = QualityLimits;

juce::String decibels (double value)
{
    return juce::String (value, 1) + " dB";
}

bool decaysQuickly (const juce::String& category)
{
    return category == "Keys" || category == "Arp" || category == "Bleep";
}
} // namespace

juce::StringArray checkPresetRules (const juce::String& category, const SoundFeatures& f)
{
    juce::StringArray failures;
    // Stops here because measureSound leaves the envelope and pitch fields at their defaults for
    // such a render. An attack of 0, for instance, would add a misleading pad failure.
    if (! f.finite)
    {
        failures.add ("output is not finite");
        return failures;
    }
    if (f.subnormalCount > 0)
        failures.add (juce::String (f.subnormalCount) + " subnormal samples");
    // Taking the lower of the two peaks means one silent side is enough to fail.
    if (std::min (f.channelPeakDb[0], f.channelPeakDb[1]) < L::minChannelPeakDb)
        failures.add ("a channel is silent (" + decibels (f.channelPeakDb[0]) + ", " + decibels (f.channelPeakDb[1]) + ")");
    if (f.loudestNotePeakDb >= L::maxNotePeakDb)
        failures.add ("note peak " + decibels (f.loudestNotePeakDb));
    if (f.dcOffsetDb >= L::maxDcOffsetDb)
        failures.add ("DC offset " + decibels (f.dcOffsetDb));

    if (category == "Pad")
    {
        if (f.attackSeconds < L::minPadAttackSeconds)
            failures.add ("pad attack " + juce::String (f.attackSeconds * 1000.0, 0) + " ms");
        if (f.releaseTailSeconds < L::minPadTailSeconds)
            failures.add ("pad release tail " + juce::String (f.releaseTailSeconds * 1000.0, 0) + " ms");
    }
    if (decaysQuickly (category) && f.releaseTailSeconds > L::maxShortTailSeconds)
        failures.add ("still sounding " + juce::String (f.releaseTailSeconds, 2) + " s after note-off");
    // A glide of 0 also stands for a pitch that could not be found, so such a lead fails here, as
    // does one whose pitch falls.
    if (category == "Lead" && (f.glideSemitones < L::minGlideSemitones || f.glideSemitones > L::maxGlideSemitones))
        failures.add ("no legato glide (" + juce::String (f.glideSemitones, 2) + " semitones)");
    return failures;
}

std::vector<double> featureVector (const PresetValues& values, const SoundFeatures& features)
{
    std::vector<double> vector (values.begin(), values.end());
    // The 20 Hz floor keeps the logarithm finite for a centroid of 0. Above it, doubling the
    // centroid moves this entry by 0.25.
    vector.push_back (std::log2 (std::max (20.0, features.centroidC2Hz)) / 4.0);
    // Adding 5 ms keeps the logarithm finite at 0 and plays down tiny differences: going from 0 to
    // 45 ms moves the entry from -1.15 to -0.65.
    vector.push_back (std::log10 (features.attackSeconds + 0.005) / 2.0);
    vector.push_back (std::log10 (features.releaseTailSeconds + 0.005) / 2.0);
    return vector;
}

// Euclidean distance over the entries both vectors have. Three controls that differ by 0.2 give
// sqrt(0.12), about 0.35, just above the minimum of 0.33.
double featureDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum);
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 4, 9 gives 3.
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Entry p of features must belong to entry p of presets, and there must be at least as many
// features as presets.
std::vector<juce::StringArray> checkBank (const std::vector<PresetRecord>& presets,
                                          const std::vector<SoundFeatures>& features)
{
    std::vector<juce::StringArray> failures (presets.size());
    std::vector<double> loudness, centroids;
    std::vector<std::vector<double>> vectors;
    for (size_t p = 0; p < presets.size(); ++p)
    {
        failures[p] = checkPresetRules (presets[p].category, features[p]);
        loudness.push_back (features[p].loudnessLufs);
        centroids.push_back (features[p].centroidC2Hz);
        vectors.push_back (featureVector (presets[p].values, features[p]));
    }

    const auto loudnessMedian = median (loudness);
    const auto centroidMedian = median (centroids);
    for (size_t p = 0; p < presets.size(); ++p)
    {
        if (std::abs (loudness[p] - loudnessMedian) > L::maxLoudnessDeviation)
            failures[p].add ("loudness " + juce::String (loudness[p], 1) + " LUFS, bank median "
                             + juce::String (loudnessMedian, 1));
        // Equality fails too, so a bass that is the sole preset in a bank fails against its own
        // centroid.
        if (presets[p].category == "Bass" && centroids[p] >= centroidMedian)
            failures[p].add ("bass centroid " + juce::String (centroids[p], 0) + " Hz not below the bank median "
                             + juce::String (centroidMedian, 0) + " Hz");
        // Looks back at earlier presets only, so a close pair is compared once and reported on the
        // later one.
        for (size_t q = 0; q < p; ++q)
            if (featureDistance (vectors[p], vectors[q]) <= L::minPresetDistance)
                failures[p].add ("nearly the same as \"" + presets[q].name + "\"");
    }
    return failures;
}

} // namespace Quenwick::PresetDesign

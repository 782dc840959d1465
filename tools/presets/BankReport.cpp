#include "BankReport.h"

#include "Archetypes.h"
#include "QualityRules.h"

#include "params/ParameterTable.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace Quenwick::PresetDesign
{

namespace
{
juce::String csvField (const juce::String& text)
{
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

struct Range
{
    double low = 1.0e9, high = -1.0e9;
    void add (double x) { low = std::min (low, x); high = std::max (high, x); }
    juce::String format (int decimals, const juce::String& unit) const
    {
        auto text = [decimals] (double x) { return decimals > 0 ? juce::String (x, decimals) : juce::String (juce::roundToInt (x)); };
        return text (low) + " .. " + text (high) + " " + unit;
    }
};

/** A column of the overview: what it shows and how a value maps onto 0..1 of its width. */
struct Column
{
    const char* title;
    double low, high;
    bool logarithmic;
    double (*read) (const SoundFeatures&);
};

const Column columns[] {
    { "loudness -30..-10 LUFS", -30.0, -10.0, false, [] (const SoundFeatures& f) { return f.loudnessLufs; } },
    { "true peak -30..0 dBFS", -30.0, 0.0, false, [] (const SoundFeatures& f) { return f.truePeakDb; } },
    { "C2 centroid 50 Hz..10 kHz", 50.0, 10000.0, true, [] (const SoundFeatures& f) { return f.centroidC2Hz; } },
    { "attack 1 ms..2 s", 0.001, 2.0, true, [] (const SoundFeatures& f) { return f.attackSeconds; } },
    { "release tail 10 ms..1.6 s", 0.01, 1.6, true, [] (const SoundFeatures& f) { return f.releaseTailSeconds; } },
};

double position (const Column& column, double value)
{
    const auto t = column.logarithmic
                     ? std::log (std::max (value, column.low * 0.5) / column.low) / std::log (column.high / column.low)
                     : (value - column.low) / (column.high - column.low);
    return juce::jlimit (0.0, 1.0, t);
}

juce::Colour categoryColour (const juce::String& category)
{
    const auto& archetypes = getArchetypes();
    for (size_t i = 0; i < archetypes.size(); ++i)
        if (category == archetypes[i].category)
            return juce::Colour::fromHSV ((float) i / (float) archetypes.size(), 0.65f, 0.9f, 1.0f);
    return juce::Colours::grey;
}
} // namespace

juce::String formatReportCsv (const std::vector<PresetRecord>& presets, const std::vector<SoundFeatures>& features,
                              const std::vector<juce::StringArray>& failures)
{
    juce::String csv = "row,name,category,trim,loudness_lufs,true_peak_dbfs,note_peak_dbfs,dc_dbfs,centroid_c2_hz,"
                       "attack_ms,release_tail_ms,glide_semitones,failures\n";
    for (size_t p = 0; p < presets.size(); ++p)
    {
        const auto& f = features[p];
        csv << (int) p << "," << csvField (presets[p].name) << "," << presets[p].category << ","
            << juce::String (presets[p].values[kAmp], 4) << "," << juce::String (f.loudnessLufs, 2) << ","
            << juce::String (f.truePeakDb, 2) << "," << juce::String (f.loudestNotePeakDb, 2) << ","
            << juce::String (f.dcOffsetDb, 1) << "," << juce::String (f.centroidC2Hz, 1) << ","
            << juce::String (f.attackSeconds * 1000.0, 1) << "," << juce::String (f.releaseTailSeconds * 1000.0, 0) << ","
            << juce::String (f.glideSemitones, 2) << "," << csvField (failures[p].joinIntoString ("; ")) << "\n";
    }
    return csv;
}

juce::String formatReportSummary (const std::vector<PresetRecord>& presets, const std::vector<SoundFeatures>& features,
                                  const std::vector<juce::StringArray>& failures)
{
    std::vector<double> loudness;
    Range loudnessRange, peakRange, notePeakRange;
    for (const auto& f : features)
    {
        loudness.push_back (f.loudnessLufs);
        loudnessRange.add (f.loudnessLufs);
        peakRange.add (f.truePeakDb);
        notePeakRange.add (f.loudestNotePeakDb);
    }

    double smallestDistance = 1.0e9;
    for (size_t p = 0; p < presets.size(); ++p)
        for (size_t q = 0; q < p; ++q)
            smallestDistance = std::min (smallestDistance, featureDistance (featureVector (presets[p].values, features[p]),
                                                                            featureVector (presets[q].values, features[q])));

    juce::String text;
    text << "Factory bank quality report: " << (int) presets.size() << " presets\n\n"
         << "Loudness (integrated, ITU-R BS.1770): median " << juce::String (median (loudness), 2) << " LUFS, range "
         << loudnessRange.format (2, "LUFS") << " (spread " << juce::String (loudnessRange.high - loudnessRange.low, 2) << " LU)\n"
         << "True peak: " << peakRange.format (2, "dBFS") << "; loudest velocity-1.0 note peak: " << notePeakRange.format (2, "dBFS") << "\n"
         << "Smallest distance between two presets: " << juce::String (smallestDistance, 3)
         << " (limit " << juce::String (QualityLimits::minPresetDistance, 2) << ")\n\n"
         << "Per category: C2 centroid, attack, release tail\n";

    for (const auto& archetype : getArchetypes())
    {
        Range centroid, attack, tail;
        for (size_t p = 0; p < presets.size(); ++p)
            if (presets[p].category == archetype.category)
            {
                centroid.add (features[p].centroidC2Hz);
                attack.add (features[p].attackSeconds * 1000.0);
                tail.add (features[p].releaseTailSeconds * 1000.0);
            }
        text << "  " << juce::String (archetype.category).paddedRight (' ', 6) << " centroid " << centroid.format (0, "Hz")
             << ", attack " << attack.format (0, "ms") << ", tail " << tail.format (0, "ms") << "\n";
    }

    int numFailing = 0;
    juce::String failureLines;
    for (size_t p = 0; p < presets.size(); ++p)
        if (! failures[p].isEmpty())
        {
            ++numFailing;
            failureLines << "  " << (int) p << " " << presets[p].name << " (" << presets[p].category << "): "
                         << failures[p].joinIntoString ("; ") << "\n";
        }
    text << "\nPresets failing a rule: " << numFailing << "\n" << failureLines;
    return text;
}

bool writeOverviewPng (const juce::File& file, const std::vector<PresetRecord>& presets,
                       const std::vector<SoundFeatures>& features, const std::vector<juce::StringArray>& failures)
{
    constexpr int rowHeight = 6, nameWidth = 190, columnWidth = 200, gap = 10, headerHeight = 24;
    constexpr int numColumns = (int) std::size (columns);
    const int width = nameWidth + numColumns * (columnWidth + gap);
    const int height = headerHeight + (int) presets.size() * rowHeight + 4;

    juce::Image image (juce::Image::RGB, width, height, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setFont (11.0f);
        g.setColour (juce::Colours::black);
        for (int c = 0; c < numColumns; ++c)
            g.drawText (columns[c].title, nameWidth + c * (columnWidth + gap), 4, columnWidth, 16, juce::Justification::centredLeft);

        g.setFont (7.0f);
        for (size_t p = 0; p < presets.size(); ++p)
        {
            const int y = headerHeight + (int) p * rowHeight;
            const auto colour = categoryColour (presets[p].category);
            g.setColour (failures[p].isEmpty() ? juce::Colours::black : juce::Colours::red);
            g.drawText (presets[p].category + " " + presets[p].name, 2, y - 1, nameWidth - 4, rowHeight + 2,
                        juce::Justification::centredLeft);
            for (int c = 0; c < numColumns; ++c)
            {
                const int x = nameWidth + c * (columnWidth + gap);
                g.setColour (juce::Colours::lightgrey.withAlpha (0.4f));
                g.fillRect (x, y, columnWidth, rowHeight - 1);
                g.setColour (colour);
                g.fillRect (x, y, (int) std::round (position (columns[c], columns[c].read (features[p])) * columnWidth), rowHeight - 1);
            }
        }
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

} // namespace Quenwick::PresetDesign

namespace Quenwick::PresetDesign
{

std::vector<juce::StringArray> writeBankReport (const juce::File& directory, const std::vector<PresetRecord>& presets,
                                                const std::vector<SoundFeatures>& features)
{
    const auto failures = checkBank (presets, features);
    directory.createDirectory();
    directory.getChildFile ("bank-report.csv").replaceWithText (formatReportCsv (presets, features, failures), false, false, "\n");
    directory.getChildFile ("bank-report.txt").replaceWithText (formatReportSummary (presets, features, failures), false, false, "\n");
    writeOverviewPng (directory.getChildFile ("bank-overview.png"), presets, features, failures);
    return failures;
}

} // namespace Quenwick::PresetDesign

/*
 * Designs the whole preset bank by trial: each preset has a slot, and every round draws a
 * candidate for each open slot, measures it, trims its loudness, measures it again and checks it
 * against the rules. An accepted slot is frozen, and later candidates must keep their distance
 * from it. A rejected slot moves on to its next attempt number, which together with the seed,
 * category and slot selects the random stream. Once the rounds end, names are drawn and the slots
 * are written out in archetype order.
 */
#include "BankDesigner.h"

#include "Archetypes.h"
#include "PresetNames.h"
#include "QualityRules.h"

#include "params/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace Quenwick::PresetDesign
{

namespace
{
/** levelCurve (x) = 15.84893 x^3.986314, so a gain change of g dB scales x by 10^(g / (20 * 3.986314)). */
constexpr double levelCurveExponent = 3.986314;

// The archetype pointer refers to the table behind getArchetypes, which outlives the slots.
struct Slot
{
    Slot (const Archetype& a, int index) : archetype (&a), slot (index) {}

    const Archetype* archetype;
    int slot;
    // Never reset between rounds: it moves on after a draw that is too close and after each
    // rejection, so no random stream is used twice for a slot.
    int attempt = 0;
    bool accepted = false;
    PresetValues values {};
    SoundFeatures features;
};

juce::String describe (const Slot& s)
{
    return juce::String (s.archetype->category) + " " + juce::String (s.slot) + "." + juce::String (s.attempt);
}

/** Distance on parameters alone, before anything is measured. */
bool tooCloseToKept (const PresetValues& values, const std::vector<Slot>& slots, double minDistance)
{
    // The same empty features go into both vectors, so any difference comes from the parameter
    // values alone.
    const SoundFeatures none;
    const auto candidate = featureVector (values, none);
    for (const auto& other : slots)
        if (other.accepted && featureDistance (candidate, featureVector (other.values, none)) <= minDistance)
            return true;
    return false;
}

void drawFreshCandidate (Slot& s, const std::vector<Slot>& slots, const DesignSettings& settings)
{
    constexpr int maxDraws = 50;
    // The attempt moves on only when a draw is too close to an accepted preset. After 50 such
    // draws the last one is kept and measured all the same, and checkTrimmed then tests the
    // distance again with the sound included.
    for (int draw = 0; draw < maxDraws; ++draw, ++s.attempt)
    {
        auto random = candidateRandom (settings.seed, s.archetype->category, s.slot, s.attempt);
        s.values = drawCandidate (*s.archetype, random);
        if (! tooCloseToKept (s.values, slots, settings.minPresetDistance))
            return;
    }
}

// Collects every broken rule instead of stopping at the first, so the rejection list shows all the
// reasons. An empty result means the candidate is accepted.
juce::String checkTrimmed (const Slot& s, const std::vector<Slot>& slots, const DesignSettings& settings)
{
    auto failures = checkPresetRules (s.archetype->category, s.features);
    if (std::abs (s.features.loudnessLufs - settings.targetLufs) > settings.loudnessTolerance)
        failures.add ("loudness " + juce::String (s.features.loudnessLufs, 1) + " LUFS after trimming");
    if (juce::String (s.archetype->category) == "Bass" && s.features.centroidC2Hz > settings.maxBassCentroidHz)
        failures.add ("bass centroid " + juce::String (s.features.centroidC2Hz, 0) + " Hz");
    if (std::max (s.features.loudestNotePeakDb, s.features.truePeakDb) > settings.maxNotePeakDb)
        failures.add ("peak " + juce::String (std::max (s.features.loudestNotePeakDb, s.features.truePeakDb), 1) + " dBFS");

    // Presets accepted earlier in the same round already count here, so of two similar candidates
    // the one in the earlier slot stays. The slot under test is not yet accepted and is not
    // compared with itself.
    const auto vector = featureVector (s.values, s.features);
    for (const auto& other : slots)
        if (other.accepted && featureDistance (vector, featureVector (other.values, other.features)) <= settings.minPresetDistance)
            failures.add ("too close to an earlier preset");
    return failures.joinIntoString ("; ");
}

/** A render that fails says nothing about the candidate: the design stops
    rather than draw another one, which would make the bank depend on it. */
DesignedBank failed (DesignedBank bank, const juce::String& error)
{
    bank.error = error;
    bank.complete = false;
    return bank;
}

std::vector<PresetValues> valuesOf (const std::vector<Slot*>& slots)
{
    // Keeps the order of the slots, because designBank matches results to slots by index.
    std::vector<PresetValues> values;
    for (const auto* s : slots)
        values.push_back (s->values);
    return values;
}
} // namespace

juce::Random candidateRandom (juce::int64 seed, const juce::String& category, int slot, int attempt)
{
    // The separators keep keys apart that would otherwise run together: slot 1 attempt 23 is
    // "1/23", slot 12 attempt 3 is "12/3".
    const auto key = category + "/" + juce::String (slot) + "/" + juce::String (attempt);
    return juce::Random (seed ^ (juce::int64) key.hashCode64());
}

float trimForLoudness (float currentTrim, double measuredLufs, double targetLufs)
{
    // For -24 LUFS measured and -18 wanted, the scale is 10^(6 / 79.73), about 1.189, so a trim of
    // 0.6 becomes about 0.714.
    const auto scale = std::pow (10.0, (targetLufs - measuredLufs) / (20.0 * levelCurveExponent));
    return (float) ((double) currentTrim * scale);
}

DesignedBank designBank (const PresetRenderer& renderer, const DesignSettings& settings,
                         const std::function<void (const juce::String&)>& progress)
{
    DesignedBank bank;
    // Filled completely before the rounds start, and it must not grow afterwards: pending and
    // trimmed hold pointers to its elements.
    std::vector<Slot> slots;
    for (const auto& archetype : getArchetypes())
        for (int i = 0; i < archetype.count; ++i)
            slots.emplace_back (archetype, i);

    for (int round = 0; round < settings.maxRounds; ++round)
    {
        std::vector<Slot*> pending;
        for (auto& s : slots)
            if (! s.accepted)
            {
                drawFreshCandidate (s, slots, settings);
                pending.push_back (&s);
            }
        if (pending.empty())
            break;

        // First pass at unity trim: how loud is the candidate?
        const auto raw = renderer.measureAll (valuesOf (pending));
        // Counts measurements, so a candidate that reaches the second pass is counted twice.
        bank.candidatesMeasured += (int) pending.size();
        std::vector<Slot*> trimmed;
        for (size_t i = 0; i < pending.size(); ++i)
        {
            auto& s = *pending[i];
            if (! raw[i].features)
                return failed (std::move (bank), describe (s) + ": " + raw[i].error);
            if (! raw[i].features->finite || raw[i].features->loudnessLufs < -100.0)
            {
                bank.rejections.add (describe (s) + ": silent or not finite");
                // Without this step the next round would draw the same candidate from the same
                // stream again.
                ++s.attempt;
                continue;
            }
            const auto trim = trimForLoudness (s.values[kAmp], raw[i].features->loudnessLufs, settings.targetLufs);
            // Rejects candidates too quiet or too loud to correct within the parameter's range.
            // From a value of 0.6, the upper limit is reached at a boost of about 17.7 dB.
            if (trim <= 0.05f || trim >= 1.0f)
            {
                bank.rejections.add (describe (s) + ": trim out of range (" + juce::String (raw[i].features->loudnessLufs, 1) + " LUFS)");
                ++s.attempt;
                continue;
            }
            // Stored in the slot, so the second pass measures the value that ends up in the bank.
            s.values[kAmp] = trim;
            trimmed.push_back (&s);
        }

        // Second pass at the new trim: the rules.
        const auto measured = renderer.measureAll (valuesOf (trimmed));
        bank.candidatesMeasured += (int) trimmed.size();
        for (size_t i = 0; i < trimmed.size(); ++i)
        {
            auto& s = *trimmed[i];
            if (! measured[i].features)
                return failed (std::move (bank), describe (s) + ": " + measured[i].error);
            s.features = *measured[i].features;
            const auto failures = checkTrimmed (s, slots, settings);
            if (failures.isEmpty())
                s.accepted = true;
            else
            {
                bank.rejections.add (describe (s) + ": " + failures);
                ++s.attempt;
            }
        }

        int numAccepted = 0;
        for (const auto& s : slots)
            numAccepted += s.accepted ? 1 : 0;
        progress ("round " + juce::String (round + 1) + ": " + juce::String (numAccepted) + " of "
                  + juce::String ((int) slots.size()) + " presets kept, " + juce::String (bank.rejections.size())
                  + " candidates rejected so far");
    }

    // The loop below clears this if a slot was never accepted or a category has too few names.
    // Such presets are still written, with the slot's last values or an empty name, so the bank
    // keeps its full length.
    bank.complete = true;
    juce::StringArray takenNames { "Init" };
    size_t first = 0;
    for (const auto& archetype : getArchetypes())
    {
        // Each category has its own random stream for names, independent of how many attempts its
        // sounds took.
        juce::Random nameRandom (settings.seed ^ (juce::int64) juce::String (archetype.category).hashCode64());
        const auto names = drawNames (archetype.category, archetype.count, nameRandom, takenNames);
        for (int i = 0; i < archetype.count; ++i)
        {
            // Slots were created in the same archetype order, so first plus i finds the right one
            // as long as first advances by every count.
            const auto& s = slots[first + (size_t) i];
            bank.complete = bank.complete && s.accepted && (size_t) i < names.size();
            bank.presets.push_back ({ (size_t) i < names.size() ? names[(size_t) i] : juce::String(), archetype.category, s.values });
            bank.features.push_back (s.features);
        }
        first += (size_t) archetype.count;
    }
    return bank;
}

} // namespace Quenwick::PresetDesign

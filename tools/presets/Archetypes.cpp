/*
 * Turns a table of parameter ranges, one recipe per preset category, into random presets. The
 * table is built once, on first use, with the common settings placed ahead of each recipe's own. A
 * candidate starts from the parameter defaults, takes the recipe's settings and then those of the
 * features that come up, and a later write to the same parameter replaces the earlier one. Each
 * range is turned into a normalised value by one conversion function. Random numbers are consumed
 * in table order, so reordering or inserting entries changes what a given seed produces.
 */
#include "Archetypes.h"

#include "params/ParameterTable.h"

#include <cmath>

namespace Quenwick::PresetDesign
{

namespace
{
using S = Scale;

// Settings every preset of the bank shares: filter envelopes in free-running
// milliseconds, a moderate velocity response, the filters' own envelopes on.
const std::vector<Setting> commonSettings {
    { kLpfEnvSyncMode, S::Normalised, 0.0, 0.0 },
    { kHpfEnvSyncMode, S::Normalised, 0.0, 0.0 },
    { kAmpEnvSyncMode, S::Normalised, 0.0, 0.0 },
    { kHpfCutoffPitchLevel, S::Normalised, 0.0, 0.0 },
};

// The arguments set the ranges of the HPF delay, and the BPF delay's upper limits are scaled down
// from them: echo (0.7, 0.15, 0.45, 0.45, 0.8) gives a BPF mix of 0 to 0.27 and a BPF feedback of
// 0 to 0.64. The left and right lengths are drawn independently, from positions 7 to 12 and 8 to
// 13, so they can also come out equal.
Feature echo (double probability, double sendLow, double sendHigh, double feedbackLow, double feedbackHigh)
{
    return { probability,
             { { kDelayEnable, S::Normalised, 1.0, 1.0 },
               { kDelaySyncMode, S::Normalised, 1.0, 1.0 },
               { kDelaySyncLengthL, S::Division, 7, 12 },
               { kDelaySyncLengthR, S::Division, 8, 13 },
               { kHpfDelayMix, S::Normalised, sendLow, sendHigh },
               { kHpfDelayFeedback, S::Normalised, feedbackLow, feedbackHigh },
               { kHpfDelayCutoff, S::Normalised, 0.0, 0.3 },
               { kBpfDelayMix, S::Normalised, 0.0, sendHigh * 0.6 },
               { kBpfDelayFeedback, S::Normalised, 0.0, feedbackHigh * 0.8 },
               { kBpfDelayCutoff, S::Normalised, 0.1, 0.4 } } };
}

// The two range limits are drawn independently, but their intervals do not overlap: the minimum
// stays at or below 0.5 and the maximum at or above 0.6. Keep that gap when changing either one,
// or a draw could put the minimum above the maximum.
Feature phaser (double probability, double feedbackHigh)
{
    return { probability,
             { { kPhaserEnable, S::Normalised, 1.0, 1.0 },
               { kPhaserDepth, S::Normalised, 0.3, 0.9 },
               { kPhaserRate, S::Normalised, 0.05, 0.5 },
               { kPhaserRangeMin, S::Normalised, 0.25, 0.5 },
               { kPhaserRangeMax, S::Normalised, 0.6, 0.9 },
               { kPhaserFeedback, S::Normalised, 0.0, feedbackHigh } } };
}

// The divisions are positions for Scale::Division, not normalised values, and a higher position
// gives a lower value. trill (0.6, 7, 10) draws kBleepSyncRate from 0.625 down to 0.475. The tune
// is a whole interval of 3 to 12 semitones, which is 0.5125 to 0.55.
Feature trill (double probability, double divisionLow, double divisionHigh)
{
    return { probability,
             { { kBleepSyncMode, S::Normalised, 1.0, 1.0 },
               { kBleepRetrigMode, S::Normalised, 1.0, 1.0 },
               { kBleepTune, S::WholeSemitones, 3.0, 12.0 },
               { kBleepSyncRate, S::Division, divisionLow, divisionHigh } } };
}

// The Pad recipe sets these same three parameters in its base settings instead. Adding this
// feature there would overwrite them with these ranges whenever it came up.
Feature stereoSpread (double probability)
{
    return { probability,
             { { kSpread, S::Normalised, 0.2, 0.8 },
               { kSpreadLfoRate, S::Normalised, 0.3, 0.55 },
               { kOscMultiSpread, S::Normalised, 0.2, 0.8 } } };
}

// Takes the depth in semitones but stores it in octaves, hence the division by 12: 3 semitones
// become 0.25 octaves and a value of 0.5125, and 24 become 2 octaves and 0.6. msLow must be above
// zero, because the time is drawn on a logarithmic scale.
Feature pitchBlip (double probability, double semitonesLow, double semitonesHigh, double msLow, double msHigh)
{
    return { probability,
             { { kPitchEnvLevel, S::Octaves, semitonesLow / 12.0, semitonesHigh / 12.0 },
               { kPitchEnvTime, S::TimeMs, msLow, msHigh } } };
}

/** A range of an envelope stage: milliseconds for times, a level for the sustain. */
struct Span
{
    // For a time, both ends must be above zero, since TimeMs takes their logarithms. A sustain
    // level may start at 0.
    double low, high;
};

// The parameter numbers of one envelope, which let the envelope function below serve the amplifier
// and the low-pass filter alike.
struct EnvelopeIndices
{
    int attack, decay, sustain, release;
};

constexpr EnvelopeIndices ampEnvelope { kAmpEnvAttack, kAmpEnvDecay, kAmpEnvSustain, kAmpEnvRelease };
constexpr EnvelopeIndices lpfEnvelope { kLpfEnvAttack, kLpfEnvDecay, kLpfEnvSustain, kLpfEnvRelease };

/** The free-running stages of an envelope, drawn in the order attack, decay, sustain, release. */
std::vector<Setting> envelope (const EnvelopeIndices& e, Span attack, Span decay, Span sustain, Span release)
{
    // The order of this list is the order of the random draws. Swapping two stages would leave the
    // ranges as they are but change every preset drawn from a given seed.
    return { { e.attack, S::TimeMs, attack.low, attack.high },
             { e.decay, S::TimeMs, decay.low, decay.high },
             { e.sustain, S::Normalised, sustain.low, sustain.high },
             { e.release, S::TimeMs, release.low, release.high } };
}

/** Settings drawn in the order given. */
std::vector<Setting> join (std::initializer_list<std::vector<Setting>> parts)
{
    // Parts are appended without removing duplicates. If two parts name the same parameter, both
    // are applied and the later one stands.
    std::vector<Setting> settings;
    for (const auto& part : parts)
        settings.insert (settings.end(), part.begin(), part.end());
    return settings;
}

using Settings = std::vector<Setting>;

// Each entry holds the category, the number of presets, the settings drawn for all of them, the
// optional features and the minimum number of features. Entries that leave out the last item keep
// the default of 0, so a preset of theirs may have no feature at all. The counts add up to 254
// presets. The order of the features matters when there is a minimum, since the first ones are
// forced.
std::vector<Archetype> makeArchetypes()
{
    std::vector<Archetype> archetypes;

    // SFX: pitch envelopes, fast modulation, feedback echoes.
    archetypes.push_back ({ "SFX", 62,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 1.0 },
                           { kOscMod, S::Normalised, 0.0, 0.8 },
                           { kOscMultiLevel, S::Normalised, 0.2, 1.0 },
                           { kOscMass, S::Normalised, 0.0, 0.8 },
                           { kOscMassRate, S::Normalised, 0.0, 1.0 },
                           { kOscMassSpread, S::Normalised, 0.0, 1.0 },
                           { kPitchEnvLevel, S::Octaves, -3.0, 3.0 },
                           { kPitchEnvTime, S::TimeMs, 80.0, 2500.0 },
                           { kLfo1SyncMode, S::Normalised, 0.0, 0.0 },
                           { kLfo1Rate, S::RateHz, 2.0, 30.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 1.5, 5.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, -24.0, 48.0 },
                           { kLpfResonance, S::Normalised, 0.1, 0.8 } },
                envelope (lpfEnvelope, { 1.0, 800.0 }, { 100.0, 3000.0 }, { 0.0, 0.8 }, { 100.0, 1500.0 }),
                envelope (ampEnvelope, { 1.0, 400.0 }, { 200.0, 3000.0 }, { 0.3, 1.0 }, { 150.0, 1500.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.05, 0.25 },
                           { kDrive, S::Normalised, 0.0, 0.5 } } }),
        { { 0.6, { { kPitchLfo1Level, S::Semitones, -24.0, 24.0 } } },
          { 0.5, { { kLpfCutoffLfoLevel, S::Semitones, -36.0, 36.0 } } },
          echo (0.7, 0.15, 0.45, 0.45, 0.8),
          trill (0.3, 3, 10),
          phaser (0.3, 0.8),
          stereoSpread (0.5),
          { 0.2, { { kAmpLfoLevel, S::Normalised, 0.1, 0.5 } } } },
        2 });

    // Keys: a percussive attack and decay to a lower sustain, a filter that closes with it.
    archetypes.push_back ({ "Keys", 43,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 0.8 },
                           { kOscMod, S::Normalised, 0.0, 0.3 },
                           { kOscMultiLevel, S::Normalised, 0.3, 1.0 },
                           { kOscRetrigMode, S::Normalised, 1.0, 1.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 1.5, 4.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, 12.0, 36.0 },
                           { kLpfResonance, S::Normalised, 0.0, 0.4 } },
                envelope (lpfEnvelope, { 0.5, 5.0 }, { 150.0, 900.0 }, { 0.0, 0.3 }, { 80.0, 300.0 }),
                envelope (ampEnvelope, { 0.5, 5.0 }, { 300.0, 1500.0 }, { 0.0, 0.4 }, { 100.0, 400.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.2, 0.4 },
                           { kDrive, S::Normalised, 0.0, 0.25 } } }),
        { phaser (0.25, 0.4),
          echo (0.3, 0.08, 0.22, 0.1, 0.3),
          stereoSpread (0.4),
          { 0.3, { { kOscMass, S::Normalised, 0.05, 0.3 } } },
          { 0.25, { { kHpfCutoffPitchLevel, S::Octaves, -3.0, -0.5 } } } } });

    // Lead: glide, a vibrato that comes in after the attack, drive.
    archetypes.push_back ({ "Lead", 40,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 1.0 },
                           { kOscMod, S::Normalised, 0.0, 0.35 },
                           { kOscMultiLevel, S::Normalised, 0.4, 1.0 },
                           { kPitchPorta, S::TimeMs, 60.0, 220.0 },
                           { kVibraSyncMode, S::Normalised, 0.0, 0.0 },
                           { kVibraRetrigMode, S::Normalised, 1.0, 1.0 },
                           { kVibraTune, S::VibratoSemitones, 0.15, 0.4 },
                           { kVibraRate, S::RateHz, 4.5, 6.5 },
                           { kVibraDelayTime, S::TimeMs, 200.0, 500.0 },
                           { kVibraEnvTime, S::TimeMs, 200.0, 700.0 },
                           { kDrive, S::Normalised, 0.2, 0.55 },
                           { kLpfCutoffPitchLevel, S::Octaves, 2.5, 6.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, 0.0, 24.0 },
                           { kLpfResonance, S::Normalised, 0.0, 0.5 } },
                envelope (lpfEnvelope, { 1.0, 30.0 }, { 200.0, 1000.0 }, { 0.4, 0.9 }, { 100.0, 300.0 }),
                envelope (ampEnvelope, { 2.0, 30.0 }, { 300.0, 2000.0 }, { 0.7, 1.0 }, { 80.0, 400.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.1, 0.3 } } }),
        { echo (0.5, 0.1, 0.3, 0.2, 0.5),
          stereoSpread (0.3),
          { 0.3, { { kPitchOctave, S::WholeOctaves, 1.0, 1.0 } } } } });

    // Pad: slow attack and release, detuned multi-oscillator, spread, phaser or echo.
    archetypes.push_back ({ "Pad", 34,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 0.6 },
                           { kOscMod, S::Normalised, 0.3, 0.8 },
                           { kOscMultiLevel, S::Normalised, 0.7, 1.0 },
                           { kOscMultiSpread, S::Normalised, 0.4, 1.0 },
                           { kSpread, S::Normalised, 0.3, 1.0 },
                           { kSpreadLfoRate, S::Normalised, 0.3, 0.55 },
                           { kLpfCutoffPitchLevel, S::Octaves, 2.0, 5.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, 0.0, 24.0 },
                           { kLpfResonance, S::Normalised, 0.0, 0.4 },
                           { kLpfCutoffSpread, S::Normalised, 0.0, 0.5 } },
                envelope (lpfEnvelope, { 200.0, 1500.0 }, { 1000.0, 3000.0 }, { 0.4, 0.9 }, { 1000.0, 3000.0 }),
                envelope (ampEnvelope, { 300.0, 1500.0 }, { 500.0, 3000.0 }, { 0.6, 1.0 }, { 800.0, 3000.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.05, 0.2 } } }),
        { phaser (0.6, 0.6),
          echo (0.6, 0.1, 0.35, 0.2, 0.6),
          { 0.3, { { kLpfCutoffLfoLevel, S::Semitones, 2.0, 8.0 }, { kLfo1Rate, S::RateHz, 0.1, 0.6 }, { kLfo1SyncMode, S::Normalised, 0.0, 0.0 } } },
          { 0.3, { { kOscMass, S::Normalised, 0.05, 0.4 } } } },
        1 });

    // Arp: short envelopes, a tempo-synced trill or echo.
    archetypes.push_back ({ "Arp", 23,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 1.0 },
                           { kOscMod, S::Normalised, 0.0, 0.25 },
                           { kOscRetrigMode, S::Normalised, 1.0, 1.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 1.5, 3.5 },
                           { kLpfCutoffEnvLevel, S::Semitones, 12.0, 36.0 },
                           { kLpfResonance, S::Normalised, 0.1, 0.6 } },
                envelope (lpfEnvelope, { 0.5, 3.0 }, { 50.0, 250.0 }, { 0.0, 0.3 }, { 50.0, 200.0 }),
                envelope (ampEnvelope, { 0.5, 3.0 }, { 80.0, 300.0 }, { 0.0, 0.25 }, { 40.0, 200.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.15, 0.35 },
                           { kDrive, S::Normalised, 0.0, 0.3 } } }),
        { trill (0.6, 7, 10),
          echo (0.6, 0.12, 0.3, 0.1, 0.3),
          stereoSpread (0.3) },
        1 });

    // Buzz: bright, resonant, square-ish.
    archetypes.push_back ({ "Buzz", 21,
        join ({ Settings { { kOscWave, S::Normalised, 0.7, 1.0 },
                           { kOscMod, S::Normalised, 0.0, 0.2 },
                           { kOscMultiLevel, S::Normalised, 0.3, 1.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 3.0, 6.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, 0.0, 24.0 },
                           { kLpfResonance, S::Normalised, 0.5, 0.85 } },
                envelope (lpfEnvelope, { 1.0, 20.0 }, { 100.0, 800.0 }, { 0.3, 0.9 }, { 60.0, 300.0 }),
                Settings { { kHpfCutoffPitchLevel, S::Octaves, -2.0, 0.0 },
                           { kHpfResonance, S::Normalised, 0.0, 0.4 } },
                envelope (ampEnvelope, { 0.5, 10.0 }, { 300.0, 2000.0 }, { 0.6, 1.0 }, { 50.0, 300.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.1, 0.3 },
                           { kDrive, S::Normalised, 0.3, 0.6 } } }),
        { { 0.3, { { kAmpLfoLevel, S::Normalised, 0.1, 0.3 }, { kLfo1SyncRate, S::Division, 6, 10 } } },
          { 0.3, { { kOscMass, S::Normalised, 0.05, 0.3 } } },
          echo (0.3, 0.08, 0.2, 0.1, 0.35) } });

    // Bass: low cut-off with an envelope, short decay, some drive.
    archetypes.push_back ({ "Bass", 21,
        join ({ Settings { { kOscWave, S::Normalised, 0.0, 0.7 },
                           { kOscMod, S::Normalised, 0.0, 0.25 },
                           { kOscMultiLevel, S::Normalised, 0.3, 1.0 },
                           { kOscRetrigMode, S::Normalised, 1.0, 1.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 0.5, 2.0 },
                           { kLpfCutoffEnvLevel, S::Semitones, 12.0, 36.0 },
                           { kLpfResonance, S::Normalised, 0.1, 0.5 } },
                envelope (lpfEnvelope, { 0.5, 5.0 }, { 80.0, 400.0 }, { 0.0, 0.3 }, { 50.0, 200.0 }),
                envelope (ampEnvelope, { 0.5, 5.0 }, { 200.0, 900.0 }, { 0.5, 0.9 }, { 30.0, 150.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.1, 0.3 },
                           { kDrive, S::Normalised, 0.15, 0.45 } } }),
        { pitchBlip (0.3, 3.0, 12.0, 5.0, 30.0),
          { 0.3, { { kPitchPorta, S::TimeMs, 20.0, 80.0 } } } } });

    // Bleep: short, simple, high and bright; a trill or an echo.
    archetypes.push_back ({ "Bleep", 10,
        join ({ Settings { { kOscWave, S::Normalised, 0.6, 1.0 },
                           { kOscRetrigMode, S::Normalised, 1.0, 1.0 },
                           { kPitchOctave, S::WholeOctaves, 0.0, 1.0 },
                           { kLpfCutoffPitchLevel, S::Octaves, 3.0, 7.0 },
                           { kLpfResonance, S::Normalised, 0.0, 0.5 } },
                envelope (ampEnvelope, { 0.5, 2.0 }, { 40.0, 200.0 }, { 0.0, 0.15 }, { 30.0, 150.0 }),
                Settings { { kAmpVeloSens, S::Normalised, 0.1, 0.3 } } }),
        { trill (0.5, 7, 10),
          echo (0.6, 0.12, 0.3, 0.1, 0.3),
          pitchBlip (0.5, 12.0, 24.0, 10.0, 40.0) },
        1 });


    // The common settings go in front so that a recipe can override them. Buzz depends on this:
    // its kHpfCutoffPitchLevel of -2 to 0 octaves, 0.4 to 0.5 normalised, must be written after
    // the common 0.0. Appended at the end, the common value would win.
    for (auto& archetype : archetypes)
        archetype.settings.insert (archetype.settings.begin(), commonSettings.begin(), commonSettings.end());
    return archetypes;
}

// A range with equal ends takes no number from the generator. Fixed settings such as the common
// ones or an effect's enable switch can therefore be added or removed without shifting the draws
// that follow. Otherwise the position is at least 0 and below 1.
double drawPosition (const Setting& setting, juce::Random& random)
{
    return setting.low == setting.high ? 0.0 : random.nextDouble();
}

void applySetting (PresetValues& values, const Setting& setting, juce::Random& random)
{
    // Overwrites whatever the parameter held before, which is what lets features refine the base
    // settings. The index must be a valid position in PresetValues.
    values[(size_t) setting.index] = valueInRange (setting, drawPosition (setting, random));
}
} // namespace

const std::vector<Archetype>& getArchetypes()
{
    // Built on the first call and unchanged from then on, so references and pointers to its
    // entries stay valid while the program runs. The first call must come after commonSettings is
    // initialised, which rules out calls from the initialisers of globals in other source files.
    static const auto archetypes = makeArchetypes();
    return archetypes;
}

const Archetype* findArchetype (const juce::String& category)
{
    // Compares the text exactly, including case, so "bass" does not find "Bass".
    for (const auto& archetype : getArchetypes())
        if (category == archetype.category)
            return &archetype;
    return nullptr;
}

PresetValues initValues()
{
    PresetValues values {};
    for (int i = 0; i < kNumPresetValues; ++i)
        values[(size_t) i] = getDefaultParameterValue (i);
    return values;
}

// Maps position t to the setting's own unit first, then through the scale's formula to 0..1.
float valueInRange (const Setting& setting, double t)
{
    // Interpolates between logarithms, so equal steps of t are equal ratios: halfway between 80
    // and 2500 ms lies about 447 ms, not 1290. Both ends must be above zero. As a lambda it runs
    // only for the scales that call it, so the negative lows of the pitch scales never reach
    // std::log.
    auto logUniform = [&] { return std::exp (std::log (setting.low) + t * (std::log (setting.high) - std::log (setting.low))); };
    auto linear = [&] { return setting.low + t * (setting.high - setting.low); };

    // The switch has no default, so a scale added without a case of its own would give 0.0.
    double x = 0.0;
    switch (setting.scale)
    {
        case Scale::Normalised:       x = linear(); break;
        // Inverts 10000 x^3: 10 ms gives 0.1, 80 ms gives 0.2 and 10000 ms gives 1.
        case Scale::TimeMs:           x = std::cbrt (logUniform() / 10000.0); break;
        // Zero modulation sits at 0.5, with negative depths below it: -24 semitones give 0.4 and
        // 24 give 0.6. This agrees with Octaves, where 2 octaves also give 0.6, because 240 is 12
        // times 20.
        case Scale::Semitones:        x = 0.5 + linear() / 240.0; break;
        // Rounds in semitones, before the conversion; rounding the normalised value would lose the
        // interval. The two end values of a range each catch only half as many draws as an inner
        // one.
        case Scale::WholeSemitones:   x = 0.5 + std::round (linear()) / 240.0; break;
        case Scale::Octaves:          x = 0.5 + linear() / 20.0; break;
        case Scale::WholeOctaves:     x = 0.5 + std::round (linear()) / 20.0; break;
        // 1 Hz sits at 0.5, because its logarithm is zero. 2 Hz gives about 0.569 and 30 Hz about
        // 0.840.
        case Scale::RateHz:           x = 0.5 + std::log (logUniform()) / 10.0; break;
        case Scale::VibratoSemitones: x = 0.5 + linear() / 5.0; break;
        // Rounds to a whole position, then aims at the middle of its step, which is 1/20 wide:
        // position 7 covers 0.6 to 0.65 and gives 0.625. Staying off the step's edges keeps a
        // small rounding error from selecting a neighbouring position.
        case Scale::Division:         x = 1.0 - (std::floor (linear() + 0.5) + 0.5) / 20.0; break;
    }
    // A range that reaches past the parameter's limits is cut off rather than rejected: 12 octaves
    // would give 1.1 and become 1.0.
    return (float) juce::jlimit (0.0, 1.0, x);
}

// Parameters named neither by the recipe nor by a chosen feature keep their defaults. The same
// recipe and generator state give the same preset.
PresetValues drawCandidate (const Archetype& archetype, juce::Random& random)
{
    auto values = initValues();
    for (const auto& setting : archetype.settings)
        applySetting (values, setting, random);

    // All features are decided before any of their settings is drawn, with one random number each,
    // so the choice does not depend on how many settings a feature has.
    std::vector<bool> chosen;
    int numChosen = 0;
    for (const auto& feature : archetype.features)
    {
        chosen.push_back (random.nextDouble() < feature.probability);
        numChosen += chosen.back() ? 1 : 0;
    }
    // Fills up to the minimum from the front of the list, which favours the first features. For
    // Arp no feature comes up in 0.4 * 0.4 * 0.7 = 11.2 % of draws, and the trill is then switched
    // on, which raises its share from 60 % to 71.2 %. A minimum larger than the list ends with
    // every feature chosen.
    for (size_t f = 0; f < chosen.size() && numChosen < archetype.minFeatures; ++f)
        if (! chosen[f])
        {
            chosen[f] = true;
            ++numChosen;
        }

    // Applied in table order, whether chosen or forced, and after the base settings, so a
    // feature's value wins. The last Keys feature, for instance, replaces the common
    // kHpfCutoffPitchLevel of 0.0 with 0.35 to 0.475.
    for (size_t f = 0; f < chosen.size(); ++f)
        if (chosen[f])
            for (const auto& setting : archetype.features[f].settings)
                applySetting (values, setting, random);
    return values;
}

} // namespace Quenwick::PresetDesign


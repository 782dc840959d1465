/*
 * Defines every parameter once, as a macro whose rows expand into the ParameterIndex enumerators
 * here and into the ParameterInfo array in ParameterTable.cpp, so both share one order. A row's
 * place is its index, and inserting a row renumbers all rows after it. The converter column
 * selects the class that makeParamConvert builds, and the display column selects the branch that
 * SelvoraStringConvert::toString takes. The two are independent: one changes the value being set,
 * the other only its text.
 */
#pragma once

// The instrument's parameter table: one row per parameter, read by the host
// bridge, the plug-in state, the voice, MIDI control, the value display and
// the editor. Nothing else lists parameters.

namespace Quenwick
{

/** How the editor snaps a dragged value; each kind is one ParamConvert class. */
enum class ConverterKind
{
    // No snapping; also the fallback kind for indices outside the table.
    Quantize,
    // Multiples of 1/7, in fine mode too: 0.9 becomes 6/7.
    EqQuantize,
    // Multiples of 1/24, one semitone each: 0.3 becomes 7/24, shown as "7st".
    BendQuantize,
    // Multiples of 1/21, in fine mode too: 0.3 becomes 6/21, which the Division rule shows as "1/4
    // d".
    NoteQuantize,
    // Pulls only values near the centre: 0.502 becomes 0.5, while 0.51 stays as it is.
    CenterQuantize,
    // Reads the row's sync switch at each conversion, so a row of this kind needs one; with
    // kNoSyncSwitch its values would never snap.
    BeatSyncQuantize,
    // Step counts come from tuneSteps in ParamConvert.cpp, looked up by index; kVibraTune is
    // snapped on its depth curve instead.
    TuneQuantize
};

/** How a value is turned into text for the host and the editor's displays. */
enum class DisplayRule
{
    // "On" at exactly 1.0 only; 0.99 still shows "Off", matching the exact test made on sync
    // switches.
    OnOff,
    // The raw value with three decimals, so 0.5 shows "0.500".
    Plain,
    // Cut, not rounded: 0.256 shows "25%". Exactly 0 shows "Off", but 0.005 shows "0%".
    Percent,
    // Takes the value itself as the gain: 0.5 shows "-6.0dB" and 0 shows "-Inf dB".
    Level,
    // Two shares that add up to 100, because the second is 100 minus the first: 0.3 shows "70/30".
    Mix,
    // Decibels like Level, but the value goes through levelCurve first.
    Gain,
    // The time curve gives milliseconds, and the unit follows the size: 0.5 shows as "500us", 1500
    // as "1.5s".
    Time,
    // Spans 10 octaves either side of 0.5: 0.6 shows "+2oct", while 0.525, half an octave, shows
    // "+6st".
    Octave,
    // The value times 24, without a sign: 0.5 shows "12st".
    Bend,
    // Scaled to 100 either side of 0.5, with no plus sign: 0.75 shows "50%" and 0.25 shows "-50%".
    BipolarPercent,
    // Signed, with two decimals so that cents are visible: 0.55 shows "+12.00st". The decimals go
    // from 99.99 up, so 1.0 shows "+120st".
    Semitones,
    // The same scale as Semitones in whole numbers, with "0" at the centre instead of "Off".
    Transpose,
    // Drops the sign, so 0.25 and 0.75 both show "60st"; the centre shows "Off".
    Amount,
    // Hertz through rateCurve, with fewer decimals as the rate grows: "0.25Hz", "2.5Hz", "25Hz".
    Rate,
    // Value times 8 in beats while the row's switch reads 1.0, so 0.0625 shows "0.50bt"; otherwise
    // a time as in Time.
    SyncedTime,
    // As SyncedTime, except that exactly 1.0 shows "Inf" whether or not sync is on.
    SyncedHold,
    // Picks a name from the beat division list: 0.125 gives position 17, "1/2 d".
    Division,
    // Depth through the vibrato curve, in cents inside its linear middle and in semitones outside;
    // the centre shows "Off".
    Vibrato,
    // The value times 60 in decibels, so the default of 1/3 shows "20dB".
    Velocity,
    // The value is itself the frequency, with no curve: 0.5 shows "0.50Hz".
    Hz,
    // Uses the frequency curve, with whole kilohertz from 1000 Hz up: 2400 Hz shows "2kHz".
    Range,
    // The value times 4000 in milliseconds, not through the time curve: 0.125 shows "500ms".
    DelayTime,
    // One-sided, from "0" at 0 up to "+120st" at 1, so 0.5 shows "+60st".
    DelayTune,
    // The value times 6, cut to an index into seven names: 0.9 gives 5, "Low shelf".
    FilterType,
    // The same curve as Range but with a decimal below 10 kHz: 2400 Hz shows "2.4kHz".
    EqFrequency,
    // 50 dB either side of 0.5, with no plus sign: 0.6 shows "10dB".
    EqGain
};

/** Sync-switch column value of rows whose display does not depend on a tempo-sync switch. */
constexpr int kNoSyncSwitch = -1;

/*  The rows, in index order:
        ROW (identifier, host name, converter kind, display rule, sync switch, default value)
    The sync switch is the parameter whose value 1.0 shows a SyncedTime or
    SyncedHold row in beats (and lets a BeatSyncQuantize converter snap to
    beat steps); other rows have kNoSyncSwitch. The default is the value a
    control returns to when reset. */
#define SELVORA_PARAMETER_TABLE(ROW) \
    ROW (kOscRetrigMode, "Osc: TRIG", Quantize, OnOff, kNoSyncSwitch, 0.0f) \
    ROW (kOscPhase, "Osc: PHASE", Quantize, Plain, kNoSyncSwitch, 0.0f) \
    ROW (kOscMod, "Osc: DETUNE", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kOscMultiLevel, "Osc: MULTI", Quantize, Percent, kNoSyncSwitch, 1.0f) \
    ROW (kOscMultiSpread, "Osc: SPREAD", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kOscLowCut, "Osc: LOW", Quantize, Level, kNoSyncSwitch, 1.0f) \
    ROW (kOscWave, "Osc: WAVEFORM", Quantize, Mix, kNoSyncSwitch, 0.0f) \
    ROW (kOscMass, "Osc: MASS AMOUNT", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kOscMassRate, "Osc: MASS RATE", Quantize, Percent, kNoSyncSwitch, 0.25f) \
    ROW (kOscMassSpread, "Osc: MASS VARI", Quantize, Percent, kNoSyncSwitch, 0.25f) \
    ROW (kOscTrim, "Osc: TRIM", Quantize, Gain, kNoSyncSwitch, 0.5f) \
    ROW (kPitchPorta, "Pitch: PORTA", Quantize, Time, kNoSyncSwitch, 0.0f) \
    ROW (kPitchOctave, "Pitch: TUNE", TuneQuantize, Octave, kNoSyncSwitch, 0.5f) \
    ROW (kPitchBendRange, "Pitch: BEND", BendQuantize, Bend, kNoSyncSwitch, 0.5f) \
    ROW (kPitchEnvTime, "Pitch: ENV TIME", Quantize, Time, kNoSyncSwitch, 0.0f) \
    ROW (kPitchEnvLevel, "Pitch: ENV DEPTH", CenterQuantize, BipolarPercent, kNoSyncSwitch, 0.5f) \
    ROW (kPitchLfo1Level, "Pitch: LFO DEPTH", TuneQuantize, Semitones, kNoSyncSwitch, 0.5f) \
    ROW (kLpfCutoffPitchLevel, "LPF: TUNE", TuneQuantize, Transpose, kNoSyncSwitch, 1.0f) \
    ROW (kLpfCutoffEnvLevel, "LPF: ENV", TuneQuantize, Amount, kNoSyncSwitch, 0.5f) \
    ROW (kLpfCutoffLfoLevel, "LPF: LFO", TuneQuantize, Amount, kNoSyncSwitch, 0.5f) \
    ROW (kLpfResonance, "LPF: RES", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kLpfCutoffSpread, "LPF: SPREAD", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kHpfCutoffPitchLevel, "HPF: TUNE", TuneQuantize, Transpose, kNoSyncSwitch, 0.0f) \
    ROW (kHpfCutoffEnvLevel, "HPF: ENV", TuneQuantize, Amount, kNoSyncSwitch, 0.5f) \
    ROW (kHpfCutoffLfoLevel, "HPF: LFO", TuneQuantize, Amount, kNoSyncSwitch, 0.5f) \
    ROW (kHpfResonance, "HPF: RES", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kSpreadLfoRate, "Spread: RATE", Quantize, Rate, kNoSyncSwitch, 0.5f) \
    ROW (kSpread, "Spread: SPREAD", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kLfo1SyncMode, "LFO: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kLfo1RetrigMode, "LFO: TRIG", Quantize, OnOff, kNoSyncSwitch, 0.0f) \
    ROW (kLfo1Rate, "LFO: RATE", Quantize, Rate, kNoSyncSwitch, 0.5f) \
    ROW (kLfo1DelayTime, "LFO: DELAY", Quantize, SyncedTime, kLfo1SyncMode, 0.0f) \
    ROW (kLfo1EnvTime, "LFO: FADE", Quantize, SyncedTime, kLfo1SyncMode, 0.0f) \
    ROW (kLfo1EnvHold, "LFO: HOLD", Quantize, SyncedHold, kLfo1SyncMode, 1.0f) \
    ROW (kLfo1SyncRate, "LFO: RATE (synced)", NoteQuantize, Division, kNoSyncSwitch, 0.125f) \
    ROW (kLfo1SyncDelayTime, "LFO: DELAY (synced)", BeatSyncQuantize, SyncedTime, kLfo1SyncMode, 0.0f) \
    ROW (kLfo1SyncEnvTime, "LFO: FADE (synced)", BeatSyncQuantize, SyncedTime, kLfo1SyncMode, 0.0f) \
    ROW (kLfo1SyncEnvHold, "LFO: HOLD (synced)", BeatSyncQuantize, SyncedHold, kLfo1SyncMode, 1.0f) \
    ROW (kVibraSyncMode, "Vibra: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 0.0f) \
    ROW (kVibraRetrigMode, "Vibra: TRIG", Quantize, OnOff, kNoSyncSwitch, 0.0f) \
    ROW (kVibraTune, "Vibra: DEPTH", TuneQuantize, Vibrato, kNoSyncSwitch, 0.5f) \
    ROW (kVibraRate, "Vibra: RATE", Quantize, Rate, kNoSyncSwitch, 0.66f) \
    ROW (kVibraDelayTime, "Vibra: DELAY", Quantize, SyncedTime, kVibraSyncMode, 0.0f) \
    ROW (kVibraEnvTime, "Vibra: FADE", Quantize, SyncedTime, kVibraSyncMode, 0.0f) \
    ROW (kVibraEnvHold, "Vibra: HOLD", Quantize, SyncedHold, kVibraSyncMode, 1.0f) \
    ROW (kVibraSyncRate, "Vibra: RATE (synced)", NoteQuantize, Division, kNoSyncSwitch, 0.625f) \
    ROW (kVibraSyncDelayTime, "Vibra: DELAY (synced)", BeatSyncQuantize, SyncedTime, kVibraSyncMode, 0.0f) \
    ROW (kVibraSyncEnvTime, "Vibra: FADE (synced)", BeatSyncQuantize, SyncedTime, kVibraSyncMode, 0.0f) \
    ROW (kVibraSyncEnvHold, "Vibra: HOLD (synced)", BeatSyncQuantize, SyncedHold, kVibraSyncMode, 1.0f) \
    ROW (kBleepSyncMode, "Trill: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kBleepRetrigMode, "Trill: TRIG", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kBleepTune, "Trill: DEPTH", TuneQuantize, Semitones, kNoSyncSwitch, 0.5f) \
    ROW (kBleepRate, "Trill: RATE", Quantize, Rate, kNoSyncSwitch, 0.5f) \
    ROW (kBleepDelayTime, "Trill: DELAY", Quantize, SyncedTime, kBleepSyncMode, 0.0f) \
    ROW (kBleepEnvTime, "Trill: FADE", Quantize, SyncedTime, kBleepSyncMode, 0.0f) \
    ROW (kBleepEnvHold, "Trill: HOLD", Quantize, SyncedHold, kBleepSyncMode, 1.0f) \
    ROW (kBleepSyncRate, "Trill: RATE (synced)", NoteQuantize, Division, kNoSyncSwitch, 0.625f) \
    ROW (kBleepSyncDelayTime, "Trill: DELAY (synced)", BeatSyncQuantize, SyncedTime, kBleepSyncMode, 0.0f) \
    ROW (kBleepSyncEnvTime, "Trill: FADE (synced)", BeatSyncQuantize, SyncedTime, kBleepSyncMode, 0.0f) \
    ROW (kBleepSyncEnvHold, "Trill: HOLD (synced)", BeatSyncQuantize, SyncedHold, kBleepSyncMode, 1.0f) \
    ROW (kAmp, "Master: TRIM", Quantize, Gain, kNoSyncSwitch, 0.5f) \
    ROW (kAmpVeloSens, "Master: VELOCITY", Quantize, Velocity, kNoSyncSwitch, 1.0f / 3.0f) \
    ROW (kAmpLfoLevel, "Amp: LFO", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kAmpEnvSyncMode, "Amp: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 0.0f) \
    ROW (kAmpEnvAttack, "Amp: ATK", Quantize, SyncedTime, kAmpEnvSyncMode, 0.05f) \
    ROW (kAmpEnvHold, "Amp: HLD", Quantize, SyncedTime, kAmpEnvSyncMode, 0.0f) \
    ROW (kAmpEnvDecay, "Amp: DCY", Quantize, SyncedTime, kAmpEnvSyncMode, 0.2152f) \
    ROW (kAmpEnvSustain, "Amp: SUS", Quantize, Percent, kNoSyncSwitch, 1.0f) \
    ROW (kAmpEnvRelease, "Amp: REL", Quantize, SyncedTime, kAmpEnvSyncMode, 0.1f) \
    ROW (kAmpEnvSyncAttack, "Amp: ATK (synced)", BeatSyncQuantize, SyncedTime, kAmpEnvSyncMode, 0.0f) \
    ROW (kAmpEnvSyncHold, "Amp: HLD (synced)", BeatSyncQuantize, SyncedTime, kAmpEnvSyncMode, 0.0f) \
    ROW (kAmpEnvSyncDecay, "Amp: DCY (synced)", BeatSyncQuantize, SyncedTime, kAmpEnvSyncMode, 0.0625f) \
    ROW (kAmpEnvSyncRelease, "Amp: REL (synced)", BeatSyncQuantize, SyncedTime, kAmpEnvSyncMode, 0.0625f) \
    ROW (kDrive, "Drive: AMOUNT", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kLpfEnvSyncMode, "LPF: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kLpfEnvAttack, "LPF: ATK", Quantize, SyncedTime, kLpfEnvSyncMode, 0.05f) \
    ROW (kLpfEnvHold, "LPF: HLD", Quantize, SyncedTime, kLpfEnvSyncMode, 0.0f) \
    ROW (kLpfEnvDecay, "LPF: DCY", Quantize, SyncedTime, kLpfEnvSyncMode, 0.2152f) \
    ROW (kLpfEnvSustain, "LPF: SUS", Quantize, Percent, kNoSyncSwitch, 1.0f) \
    ROW (kLpfEnvRelease, "LPF: REL", Quantize, SyncedTime, kLpfEnvSyncMode, 0.1f) \
    ROW (kLpfEnvSyncAttack, "LPF: ATK (synced)", BeatSyncQuantize, SyncedTime, kLpfEnvSyncMode, 0.0f) \
    ROW (kLpfEnvSyncHold, "LPF: HLD (synced)", BeatSyncQuantize, SyncedTime, kLpfEnvSyncMode, 0.0f) \
    ROW (kLpfEnvSyncDecay, "LPF: DCY (synced)", BeatSyncQuantize, SyncedTime, kLpfEnvSyncMode, 0.0625f) \
    ROW (kLpfEnvSyncRelease, "LPF: REL (synced)", BeatSyncQuantize, SyncedTime, kLpfEnvSyncMode, 0.0625f) \
    ROW (kHpfEnvSyncMode, "HPF: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kHpfEnvAttack, "HPF: ATK", Quantize, SyncedTime, kHpfEnvSyncMode, 0.05f) \
    ROW (kHpfEnvHold, "HPF: HLD", Quantize, SyncedTime, kHpfEnvSyncMode, 0.0f) \
    ROW (kHpfEnvDecay, "HPF: DCY", Quantize, SyncedTime, kHpfEnvSyncMode, 0.2152f) \
    ROW (kHpfEnvSustain, "HPF: SUS", Quantize, Percent, kNoSyncSwitch, 1.0f) \
    ROW (kHpfEnvRelease, "HPF: REL", Quantize, SyncedTime, kHpfEnvSyncMode, 0.1f) \
    ROW (kHpfEnvSyncAttack, "HPF: ATK (synced)", BeatSyncQuantize, SyncedTime, kHpfEnvSyncMode, 0.0f) \
    ROW (kHpfEnvSyncHold, "HPF: HLD (synced)", BeatSyncQuantize, SyncedTime, kHpfEnvSyncMode, 0.0f) \
    ROW (kHpfEnvSyncDecay, "HPF: DCY (synced)", BeatSyncQuantize, SyncedTime, kHpfEnvSyncMode, 0.0625f) \
    ROW (kHpfEnvSyncRelease, "HPF : REL (synced)", BeatSyncQuantize, SyncedTime, kHpfEnvSyncMode, 0.0625f) \
    ROW (kPhaserEnable, "Phaser: ENABLE", Quantize, Plain, kNoSyncSwitch, 0.0f) \
    ROW (kPhaserDepth, "Phaser: DEPTH", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kPhaserRate, "Phaser: RATE", Quantize, Hz, kNoSyncSwitch, 0.5f) \
    ROW (kPhaserRangeMin, "Phaser: RANGE MIN", Quantize, Range, kNoSyncSwitch, 0.5f) \
    ROW (kPhaserRangeMax, "Phaser: RANGE MAX", Quantize, Range, kNoSyncSwitch, 0.75f) \
    ROW (kPhaserFeedback, "Phaser: FB", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kDelayEnable, "Delay: ENABLE", Quantize, Plain, kNoSyncSwitch, 0.0f) \
    ROW (kDelaySyncMode, "Delay: SYNC ENABLE", Quantize, OnOff, kNoSyncSwitch, 1.0f) \
    ROW (kDelayLengthL, "Delay: L", Quantize, DelayTime, kNoSyncSwitch, 0.125f) \
    ROW (kDelayLengthR, "Delay: R", Quantize, DelayTime, kNoSyncSwitch, 0.1876f) \
    ROW (kDelaySyncLengthL, "Delay: L (synced)", NoteQuantize, Division, kNoSyncSwitch, 0.325f) \
    ROW (kDelaySyncLengthR, "Delay: R (synced)", NoteQuantize, Division, kNoSyncSwitch, 0.275f) \
    ROW (kHpfDelayMix, "HPF Delay: SEND", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kHpfDelayFeedback, "HPF Delay: FB", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kHpfDelayCutoff, "HPF Delay: TUNE", TuneQuantize, DelayTune, kNoSyncSwitch, 0.0f) \
    ROW (kBpfDelayMix, "BPF Delay: SEND", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kBpfDelayFeedback, "BPF Delay: FB", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kBpfDelayCutoff, "BPF Delay: TUNE", TuneQuantize, DelayTune, kNoSyncSwitch, 0.0f) \
    ROW (kEqEnable, "Eq: ENABLE", Quantize, Plain, kNoSyncSwitch, 0.0f) \
    ROW (kEq1Type, "Eq 1: TYPE", EqQuantize, FilterType, kNoSyncSwitch, 0.9f) \
    ROW (kEq1Frq, "Eq 1: FRQ", Quantize, EqFrequency, kNoSyncSwitch, 0.0f) \
    ROW (kEq1Q, "Eq 1: Q", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kEq1Gain, "Eq 1: GAIN", Quantize, EqGain, kNoSyncSwitch, 0.5f) \
    ROW (kEq2Type, "Eq 2: TYPE", EqQuantize, FilterType, kNoSyncSwitch, 1.0f) \
    ROW (kEq2Frq, "Eq 2: FRQ", Quantize, EqFrequency, kNoSyncSwitch, 1.0f) \
    ROW (kEq2Q, "Eq 2: Q", Quantize, Percent, kNoSyncSwitch, 0.0f) \
    ROW (kEq2Gain, "Eq 2: GAIN", Quantize, EqGain, kNoSyncSwitch, 0.5f) \
    ROW (kMasterLevel, "Master: GAIN", CenterQuantize, Gain, kNoSyncSwitch, 0.5f)

/** Index of a parameter: 0..120 belong to a program, kMasterLevel is global. */
enum ParameterIndex : int
{
// Keeps only the identifier of each row, so the enumerators count up from 0 in row order. The sync
// switch column can name any row, because it is expanded only in ParameterTable.cpp, after this
// enum is complete.
#define SELVORA_PARAMETER_ENUMERATOR(identifier, hostName, converter, displayRule, syncSwitch, defaultValue) identifier,
    SELVORA_PARAMETER_TABLE (SELVORA_PARAMETER_ENUMERATOR)
#undef SELVORA_PARAMETER_ENUMERATOR
};

// Derived from the last enumerator, so kMasterLevel must stay the final row; a row placed after it
// would not be counted.
constexpr int kNumParameters = kMasterLevel + 1;
// kMasterLevel has index 121, which is also the number of rows before it, so a loop below this
// limit leaves out the global level.
constexpr int kNumProgramParameters = kMasterLevel;
/** The host sees the real parameters followed by placeholders named "Unused". */
constexpr int kNumHostParameters = 130;

// Stops the build when a row is added or removed until the number here is changed too. The 130
// host parameters leave indices 122 to 129 as placeholders, and each added row takes one of them.
static_assert (kNumParameters == 122, "the parameter table has 122 rows");

// One row as stored in parameterTable. The array fills it by position, so the order of these
// members must match the braces in SELVORA_PARAMETER_ROW.
struct ParameterInfo
{
    // Points to a string literal, as identifier does, so both stay valid for the whole run.
    const char* hostName;
    // The enumerator's spelling, compared by findParameterIndex.
    const char* identifier;
    ConverterKind converter;
    DisplayRule displayRule;
    // Index of another row, or kNoSyncSwitch. SyncedTime and SyncedHold rows need a real index,
    // since their text rule looks the switch up without testing for -1.
    int syncSwitch;
    // Normalised, not in display units: 0.5 for kPitchBendRange means 12 semitones.
    float defaultValue;
};

/** True for 0..kNumParameters - 1. */
bool isParameterIndex (int index) noexcept;

/** The row of a parameter; index must satisfy isParameterIndex. */
const ParameterInfo& getParameterInfo (int index) noexcept;

/** Host name of a host parameter index; "Unused" for the placeholders and any index outside the table. */
const char* getHostParameterName (int hostIndex) noexcept;

/** Identifier under which the value is stored ("kOscWave"); empty outside the table. */
const char* getParameterIdentifier (int index) noexcept;

/** Index of the parameter with this identifier, or -1. */
int findParameterIndex (const char* identifier) noexcept;

/** Value a control resets to; 0.0 outside the table. */
float getDefaultParameterValue (int index) noexcept;

/** Converter kind; Quantize outside the table. */
ConverterKind getConverterKind (int index) noexcept;

/** Display rule; Plain outside the table (the host placeholders). */
DisplayRule getDisplayRule (int index) noexcept;

/** The tempo-sync switch of a SyncedTime or SyncedHold row; kNoSyncSwitch otherwise. */
int getSyncSwitch (int index) noexcept;

} // namespace Quenwick

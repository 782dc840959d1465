// Chunks of the earlier generation, and the native trees that take their
// place. A recognised program converts to a valid "Imported" preset, a
// recognised bank to exactly 100 of them; a chunk of the raw layout keeps
// its values; anything unrecognised is read as a native tree.

#include "tests/fuzz/FuzzCheck.h"

#include "state/OldChunks.h"
#include "state/StateTree.h"
#include "state/TreeReader.h"
#include "state/VstProgram.h"

#include <cmath>
#include <cstring>

using namespace Quenwick;

namespace
{
constexpr std::size_t rawRecordSize = 1784;
constexpr std::size_t rawBankSize = 100 * rawRecordSize + 4096;
constexpr int keptVelocityParameter = 61; // old 92, always 1/3 in the raw layout

bool isRawRecordHead (const std::uint8_t* record)
{
    return juce::ByteOrder::littleEndianInt (record + 28) == 1000 && juce::ByteOrder::littleEndianInt (record + 32) == 181;
}

float floatAt (const std::uint8_t* bytes)
{
    const auto bits = juce::ByteOrder::littleEndianInt (bytes);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** What an old value becomes: limited to 0..1, 0 when not a number. */
float normalised (float value)
{
    return std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
}

bool isImportedPreset (const juce::ValueTree& preset)
{
    return isValidPreset (preset) && preset["category"] == juce::var ("Imported")
        && preset.getChildWithName (StateIds::parameters).getNumChildren() == 121;
}

/** The values of a converted raw record: each kept old value in its new
    place (brought into 0..1), the velocity sensitivity fixed at 1/3. */
void checkRawValues (const juce::ValueTree& preset, const std::uint8_t* record)
{
    const auto parameters = preset.getChildWithName (StateIds::parameters);
    for (int oldIndex = 0; oldIndex < Vst::Program::numParameters; ++oldIndex)
    {
        const int newIndex = Vst::mapOldParameter (oldIndex);
        if (newIndex < 0)
            continue;
        const auto stored = (float) (double) parameters.getChild (newIndex)["value"];
        const auto expected = newIndex == keptVelocityParameter
                                  ? 1.0f / 3.0f
                                  : normalised (floatAt (record + 1060 + 4 * oldIndex));
        Fuzz::check ((int) parameters.getChild (newIndex)["tag"] == newIndex, "parameter tags follow positions");
        Fuzz::check (stored == expected, "a raw record keeps its values");
    }
}

void checkProgram (const std::uint8_t* data, std::size_t size, const juce::ValueTree& nativeTree)
{
    const auto preset = convertProgramChunk (data, size);
    const bool isRaw = size == rawRecordSize && isRawRecordHead (data);
    if (isRaw)
        Fuzz::check (isOldProgramChunk (data, size), "a raw program record is recognised");

    if (! isOldProgramChunk (data, size))
    {
        Fuzz::check (Fuzz::bytesOf (preset) == Fuzz::bytesOf (nativeTree), "an unrecognised program chunk is read as a tree");
        return;
    }

    Fuzz::check (isImportedPreset (preset), "an old program converts to a valid imported preset");
    if (isRaw)
        checkRawValues (preset, data);
}

void checkBank (const std::uint8_t* data, std::size_t size, const juce::ValueTree& nativeTree)
{
    const auto bank = convertBankChunk (data, size);
    const bool isRaw = size == rawBankSize && isRawRecordHead (data);
    if (isRaw)
        Fuzz::check (isOldBankChunk (data, size), "a raw bank is recognised");

    if (! isOldBankChunk (data, size))
    {
        if (! isValidState (nativeTree))
            Fuzz::check (isValidBank (nativeTree) ? Fuzz::bytesOf (bank) == Fuzz::bytesOf (nativeTree) : ! bank.isValid(),
                         "an unrecognised bank chunk is a native bank or nothing");
        return;
    }

    Fuzz::check (isValidBank (bank) && bank.getNumChildren() == 100, "an old bank converts to 100 presets");
    for (int i = 0; i < bank.getNumChildren(); ++i)
    {
        Fuzz::check (isImportedPreset (bank.getChild (i)), "every program of an old bank is a valid imported preset");
        if (isRaw)
            checkRawValues (bank.getChild (i), data + rawRecordSize * (std::size_t) i);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto nativeTree = readTreeFromData (data, size);
    checkProgram (data, size, nativeTree);
    checkBank (data, size, nativeTree);
    return 0;
}

// Selvora's Windows DLL in a Windows host process: its registered identity,
// and the recording of the test phrase that the Linux build is compared with.

#include "PhraseRecording.h"
#include "SelvoraVst2Fixture.h"

#include <cmath>

namespace Quenwick::HostTest
{
namespace
{
constexpr Vst2::VstInt32 fourCharacterCode (const char (&code)[5])
{
    return (Vst2::VstInt32) (((unsigned) code[0] << 24) | ((unsigned) code[1] << 16)
                             | ((unsigned) code[2] << 8) | (unsigned) code[3]);
}

TEST_F (SelvoraVst2, IsRegisteredAsSvra)
{
    EXPECT_EQ (effect->raw().uniqueID, fourCharacterCode ("Svra"));
}

TEST_F (SelvoraVst2, RecordsAFiniteAudiblePhraseForTheLinuxComparison)
{
    const auto samples = recordTestPhrase (*effect);
    ASSERT_EQ (samples.size(), 2 * (size_t) (testPhraseSeconds * recordingSampleRate));

    size_t nonFinite = 0;
    float peak = 0.0f;
    for (const auto sample : samples)
    {
        if (! std::isfinite (sample))
            ++nonFinite;
        else
            peak = std::max (peak, std::abs (sample));
    }
    EXPECT_EQ (nonFinite, 0u);
    EXPECT_GT (peak, 1.0e-3f);

    ASSERT_TRUE (writeRecording (SELVORA_WINDOWS_RECORDING, samples)) << SELVORA_WINDOWS_RECORDING;
}

} // namespace
} // namespace Quenwick::HostTest

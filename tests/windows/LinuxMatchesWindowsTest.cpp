// The Linux build of Selvora renders the test phrase as the Windows build
// does: the recording that the Windows host made under Wine (its path in
// SELVORA_WINDOWS_RECORDING, set by scripts/test-windows.sh) against the
// Linux VST 2 library playing the same phrase with the same blocks.

#include "PhraseRecording.h"
#include "SelvoraVst2Fixture.h"

#include <cmath>
#include <cstdlib>

namespace Quenwick::HostTest
{
namespace
{
TEST_F (SelvoraVst2, RendersTheTestPhraseLikeTheWindowsBuild)
{
    const char* path = std::getenv ("SELVORA_WINDOWS_RECORDING");
    if (path == nullptr)
        GTEST_SKIP() << "no Windows recording given (SELVORA_WINDOWS_RECORDING); scripts/test-windows.sh makes one";

    const auto windowsRecording = readRecording (path);
    ASSERT_FALSE (windowsRecording.empty()) << "cannot read the Windows recording " << path;
    const auto linuxRecording = recordTestPhrase (*effect);
    ASSERT_EQ (windowsRecording.size(), linuxRecording.size());

    // The two builds differ only in compiler and C library: the last bits of
    // sinf, expf and powf move oscillator phases by tiny fractions of a
    // sample once the second note starts. Any real difference (a lost event,
    // another rate, another program, unflushed denormals) shows far above
    // the bounds: 1 % of the peak per sample, -50 dB in energy.
    float peak = 0.0f, largestDifference = 0.0f;
    double signalEnergy = 0.0, differenceEnergy = 0.0;
    size_t where = 0;
    for (size_t i = 0; i < linuxRecording.size(); ++i)
    {
        peak = std::max (peak, std::abs (linuxRecording[i]));
        const auto difference = std::abs (linuxRecording[i] - windowsRecording[i]);
        signalEnergy += (double) linuxRecording[i] * linuxRecording[i];
        differenceEnergy += (double) difference * difference;
        if (! (difference <= largestDifference))
        {
            largestDifference = difference;
            where = i;
        }
    }
    ASSERT_GT (peak, 1.0e-3f);
    EXPECT_LE (largestDifference, 0.01f * peak)
        << "at frame " << where / 2 << ", channel " << where % 2 << ": Linux " << linuxRecording[where]
        << ", Windows " << windowsRecording[where] << " (peak " << peak << ")";
    EXPECT_LE (differenceEnergy, 1.0e-5 * signalEnergy);
}

} // namespace
} // namespace Quenwick::HostTest

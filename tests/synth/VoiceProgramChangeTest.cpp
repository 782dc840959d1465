#include "VoiceRig.h"

#include <gtest/gtest.h>

namespace
{

using namespace Quenwick;
using VoiceTest::VoiceRig;

// At the silent point of a program change the voice resets its units; the
// new program's values then arrive as parameter changes.
TEST (VoiceProgramChange, CutsAReleasingNoteAndKeepsAHeldOne)
{
    for (const bool held : { true, false })
    {
        VoiceRig rig;
        rig.set (kAmpEnvSustain, 1.0f);
        rig.set (kAmpEnvRelease, 0.9f); // seconds of release
        rig.noteOn (57);
        rig.render (0.3);
        if (! held)
            rig.noteOff (57);

        const auto before = rig.render (0.05);
        ASSERT_GT (VoiceTest::rms (before.left), 1.0e-3f) << "sounding before the change, held " << held;

        rig.voice->programChanged (3);
        for (int i = 0; i < kNumParameters; ++i)
            rig.set (i, i == kAmpEnvSustain ? 1.0f : i == kAmpEnvRelease ? 0.9f : getDefaultParameterValue (i));

        const auto after = rig.render (0.4);
        const auto settled = (size_t) rig.samples (0.1);
        if (held)
            EXPECT_GT (VoiceTest::rms (after.left, settled), 1.0e-3f) << "a held note sounds on";
        else
            EXPECT_LT (VoiceTest::peakMagnitude (after.left, settled), 1.0e-5f) << "a releasing note is cut";
    }
}

} // namespace

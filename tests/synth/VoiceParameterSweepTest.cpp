// Every parameter at 0, 0.5 and 1 (the others at their defaults) keeps a
// played note finite and bounded.

#include "VoiceRig.h"

#include <gtest/gtest.h>

namespace
{

using namespace Quenwick;

class EveryParameter : public ::testing::TestWithParam<int> {};

TEST_P (EveryParameter, KeepsTheOutputFiniteAndBoundedAcrossItsRange)
{
    const int index = GetParam();

    for (float value : { 0.0f, 0.5f, 1.0f })
    {
        // A new rig for each value puts the other parameters back at their defaults and leaves no
        // sound over from the value before.
        VoiceTest::VoiceRig rig;
        rig.set (index, value);
        rig.noteOn (60, 1.0f);
        const auto held = rig.render (0.25);
        rig.noteOff (60);
        const auto released = rig.render (0.15);

        for (const auto* channel : { &held.left, &held.right, &released.left, &released.right })
        {
            // This check must come first: peakMagnitude keeps its old peak when compared with NaN,
            // so a NaN would pass the limit below.
            ASSERT_TRUE (VoiceTest::allFinite (*channel)) << "value " << value;
            EXPECT_LT (VoiceTest::peakMagnitude (*channel), 100.0f) << "value " << value;
        }
    }
}

// Range leaves out its end, so kNumParameters itself is not tried.
INSTANTIATE_TEST_SUITE_P (VoiceParameters, EveryParameter, ::testing::Range (0, (int) kNumParameters),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::string (getParameterIdentifier (info.param)); });

} // namespace

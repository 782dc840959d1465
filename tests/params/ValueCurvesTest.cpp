// The value curves, at values worked out by hand from their formulas.

#include "params/ValueCurves.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace Quenwick::ValueCurves;

// Holding the curve as std::function lets plain curve functions and the closures made by at120
// share one table. The name serves only the failure message.
struct CurveCase
{
    const char* name;
    std::function<float (float)> curve;
    float x;
    float expected;
};

class VoiceCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (VoiceCurve, GivesTheValueOfItsFormula)
{
    const auto& c = GetParam();
    // The allowance is relative plus a small absolute part: an expected 10000 may be off by about
    // 0.02, while an expected 0 still gets 1e-9 instead of a tolerance of nothing.
    EXPECT_NEAR (c.curve (c.x), c.expected, std::abs (c.expected) * 2.0e-6f + 1.0e-9f) << c.name << " (" << c.x << ")";
}

// Fixes the second argument, the tempo, at 120 beats per minute, so that two-argument curves fit
// the one-argument table. A beat then lasts 500 ms: 0.125 of the 8-beat range is 1 beat, or 500
// ms, and a division of 1/24 beat repeats at 2 * 24 = 48 Hz.
const auto at120 = [] (auto curve) { return [curve] (float x) { return curve (x, 120.0f); }; };

// Vibrato depths count 240 semitones as 1: half a semitone is 0.5 / 240 = 0.0020833, and 120
// semitones give 0.5. The case at 0.7 pins the joint between the linear and the cubic piece.
INSTANTIATE_TEST_SUITE_P (ValueCurves, VoiceCurve, ::testing::Values (
    CurveCase { "timeCurve", timeCurve, 0.0f, 0.0f },
    CurveCase { "timeCurve", timeCurve, 0.5f, 1250.0f },
    CurveCase { "timeCurve", timeCurve, 1.0f, 10000.0f },
    CurveCase { "syncedTime", at120 (syncedTime), 0.125f, 500.0f },      // 1 beat
    CurveCase { "syncedTime", at120 (syncedTime), 1.0f, 4000.0f },       // 8 beats
    CurveCase { "rateCurve", rateCurve, 0.5f, 1.0f },
    CurveCase { "rateCurve", rateCurve, 1.0f, 148.41316f },
    CurveCase { "rateCurve", rateCurve, 0.0f, 0.006737947f },
    CurveCase { "syncedRate", at120 (syncedRate), 0.761905f, 16.0f },    // 1/8 beat
    CurveCase { "syncedRate", at120 (syncedRate), 1.0f, 48.0f },         // 1/24 beat
    CurveCase { "syncedRate", at120 (syncedRate), 0.0f, 2.0f / 6.0f },   // 6 beats
    CurveCase { "ratioCurve", ratioCurve, 0.5f, 1.0f },
    CurveCase { "ratioCurve", ratioCurve, 0.55f, 2.0f },
    CurveCase { "ratioCurve", ratioCurve, 1.0f, 1024.0f },
    CurveCase { "ratioCurve", ratioCurve, 0.0f, 1.0f / 1024.0f },
    CurveCase { "levelCurve", levelCurve, 0.0f, 0.0f },
    CurveCase { "levelCurve", levelCurve, 0.5f, 0.99999968f },
    CurveCase { "levelCurve", levelCurve, 0.25f, 0.0630957f },
    CurveCase { "levelCurve", levelCurve, 1.0f, 15.84893f },
    CurveCase { "frequencyCurve", frequencyCurve, 0.0f, 20.46217f },
    CurveCase { "frequencyCurve", frequencyCurve, 0.5f, 639.72235f },
    CurveCase { "frequencyCurve", frequencyCurve, 1.0f, 20000.063f },
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 0.5f, 0.0f },
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 0.6f, 0.0020833335f },   // half a semitone
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 0.7f, 0.004166667f },    // the joint: 1 semitone
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 0.9f, 0.24148859f },
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 1.0f, 0.49999997f },     // +10 octaves
    CurveCase { "vibratoDepthCurve", vibratoDepthCurve, 0.0f, -0.49999997f }));

TEST (ValueCurves, BeatDivisionIsTheLengthOfTheSelectedDivision)
{
    // Lengths are in beats and grow as the value falls, from 1/24 at 1 to 6 at 0.
    EXPECT_FLOAT_EQ (beatDivision (1.0f), 1.0f / 24.0f);
    EXPECT_FLOAT_EQ (beatDivision (0.761905f), 1.0f / 8.0f);
    EXPECT_FLOAT_EQ (beatDivision (0.325f), 1.0f);
    EXPECT_FLOAT_EQ (beatDivision (0.0f), 6.0f);
    EXPECT_FLOAT_EQ (beatDivision (-3.0f), 6.0f);     // clamped to the longest
}

} // namespace

#pragma once

namespace Quenwick
{

/*  What normalised parameter values x (0..1) mean: the voice turns them
    into unit settings with these curves and the value display shows the
    same numbers. Single precision with the library's powf and expf. */
namespace ValueCurves
{
    /** Length in beats of the division that the tempo-synced value x
        selects: 1/24 beat at x = 1 up to 6 beats at x = 0. */
    float beatDivision (float x) noexcept;

    /** 10000 * x^3 milliseconds (0 to 10 s). */
    float timeCurve (float x) noexcept;

    /** x * 8 beats at tempo bpm, in milliseconds. */
    float syncedTime (float x, float bpm) noexcept;

    /** e^((x - 0.5) * 10) hertz: 1 Hz at 0.5. */
    float rateCurve (float x) noexcept;

    /** One cycle per beat division at tempo bpm, in hertz. */
    float syncedRate (float x, float bpm) noexcept;

    /** 2^((x - 0.5) * 20): +-10 octaves, 1 at 0.5. */
    float ratioCurve (float x) noexcept;

    /** 15.84893 * x^3.986314: gain 1 at 0.5, +24 dB at 1. */
    float levelCurve (float x) noexcept;

    /** 8.17742 * e^((120.103 * x + 16) * 0.05732507) hertz: about 20.5 Hz to 20 kHz. */
    float frequencyCurve (float x) noexcept;

    /** Vibrato depth in units of 240 semitones for the offset x - 0.5: linear
        up to +-1 semitone within 0.2 of the centre, cubic beyond. */
    float vibratoDepthCurve (float x) noexcept;
}

} // namespace Quenwick

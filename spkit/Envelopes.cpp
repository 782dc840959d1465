#include "spkit/Envelopes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace SPKit
{

/** The segment walk, rate change and reset that Envelope and CubicEnv share;
    CubicEnv also moves its slope by `acceleration` on every sample. */
struct SegmentRunner
{
    template <typename Env>
    static constexpr bool curved = std::is_same_v<Env, CubicEnv>;

    /** Advances the envelope over numSamples and multiplies buffer by its
        level. The moving state is kept in locals while a segment runs,
        because buffer may alias the envelope's fields. */
    template <typename Env>
    static void process (Env& env, float* buffer, int numSamples)
    {
        int i = 0;

        while (i < numSamples && env.current < env.numSegments)
        {
            const float duration = env.segments[(size_t) env.current].duration;

            // (float) elapsed ≥ duration is monotonic in elapsed: if it does
            // not hold after the block's last sample, the segment runs on
            // through the whole rest of the block.
            if ((float) (env.elapsed + (numSamples - i)) < duration)
            {
                runWithin (env, buffer + i, numSamples - i);
                return;
            }

            i += runToEnd (env, buffer + i, numSamples - i, duration);
        }

        applyGain (buffer + i, numSamples - i, env.level);
    }

    /** Runs count samples of the current segment, none of them its last. */
    template <typename Env>
    static void runWithin (Env& env, float* buffer, int count)
    {
        float level = env.level;
        float slope = env.slope;
        [[maybe_unused]] float acceleration = 0.0f;
        if constexpr (curved<Env>)
            acceleration = env.acceleration;

        env.elapsed += count;

        if (slope == 0.0f && acceleration == 0.0f && level != 0.0f)
        {
            // A held level: adding zeros leaves a non-zero level as it is,
            // and the slope's own zero additions settle after one step.
            if constexpr (curved<Env>)
                env.slope = slope + acceleration;
            applyGain (buffer, count, level);
            return;
        }

        for (int i = 0; i < count; ++i)
        {
            level += slope;
            if constexpr (curved<Env>)
                slope += acceleration;
            buffer[i] *= level;
        }

        env.level = level;
        env.slope = slope;
    }

    /** Runs the current segment until it ends or count samples are done,
        and returns the number of samples run. At the end the level lands on
        the target exactly and the next segment starts, or the list
        finishes. */
    template <typename Env>
    static int runToEnd (Env& env, float* buffer, int count, float duration)
    {
        const float target = env.segments[(size_t) env.current].target;
        float level = env.level;
        float slope = env.slope;
        [[maybe_unused]] float acceleration = 0.0f;
        if constexpr (curved<Env>)
            acceleration = env.acceleration;
        int elapsed = env.elapsed;
        bool ended = false;

        int i = 0;
        for (; i < count && ! ended; ++i)
        {
            ++elapsed;
            level += slope;
            if constexpr (curved<Env>)
                slope += acceleration;
            ended = (float) elapsed >= duration;
            buffer[i] *= ended ? target : level;
        }

        env.level = ended ? target : level;
        env.slope = slope;
        env.elapsed = elapsed;

        if (ended)
        {
            if (env.current + 1 < env.numSegments)
                env.startSegment (env.current + 1);
            else
                finish (env, false);
        }
        return i;
    }

    /** Stores the rate and rescales the durations in samples, so that the
        segment times in ms stay the same. */
    template <typename Env>
    static void setSampleRate (Env& env, float hz)
    {
        const float ratio = hz / env.sampleRate;
        env.Base::setSampleRate (hz);
        env.msPerSample = 1000.0f / hz;

        for (int i = 0; i < env.numSegments; ++i)
            env.segments[(size_t) i].duration *= ratio;
    }

    /** Finishes at once on the last target; without segments, level 0. */
    template <typename Env>
    static void reset (Env& env)
    {
        if (env.numSegments > 0)
        {
            env.level = env.segments[(size_t) (env.numSegments - 1)].target;
            finish (env, true);
        }
        else
        {
            env.current = 0;
            env.level = 0.0f;
        }
    }

    /** Marks the list as done. A CubicEnv always stops its curve; an Envelope
        clears its slope only when reset. */
    template <typename Env>
    static void finish (Env& env, bool clearSlope)
    {
        env.current = env.numSegments;

        if constexpr (curved<Env>)
        {
            env.slope = 0.0f;
            env.acceleration = 0.0f;
        }
        else if (clearSlope)
        {
            env.slope = 0.0f;
        }
    }
};

//==============================================================================
void Envelope::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    SegmentRunner::process (*this, buffer, numSamples);
}

void Envelope::setSampleRate (float hz)
{
    SegmentRunner::setSampleRate (*this, hz);
}

void Envelope::reset()
{
    SegmentRunner::reset (*this);
}

void Envelope::addSegment (float ms, float target)
{
    ++numSegments;
    current = numSegments;
    level = target;
    setSegment (ms, target, numSegments - 1);
}

void Envelope::setSegment (float ms, float target, int index)
{
    ms = std::max (ms, std::numeric_limits<float>::min());
    Segment& segment = segments[(size_t) index];

    if (index == current)
    {
        if (level == segment.target)
        {
            level = target;
            slope = 0.0f;
        }
        else
        {
            slope = (target - level) / (ms / msPerSample - (float) elapsed);
        }
    }

    segment.duration = ms / msPerSample;
    segment.target = target;
}

void Envelope::setRetrigger (float amount)
{
    retrigger = amount;
}

void Envelope::startSegment (int index)
{
    if (index == 0 && numSegments > 0 && current == numSegments - 1)
        level += (segments[(size_t) (numSegments - 1)].target - level) * retrigger;

    current = index;
    elapsed = 0;

    const Segment& segment = segments[(size_t) index];
    slope = (segment.target - level) / segment.duration;
}

int Envelope::getCurrentSegment() const
{
    return current;
}

float Envelope::getLevel() const
{
    return level;
}

int Envelope::getNumSegments() const
{
    return numSegments;
}

float Envelope::getSegmentTime (int index) const
{
    return segments[(size_t) index].duration * msPerSample;
}

float Envelope::getSegmentTarget (int index) const
{
    return segments[(size_t) index].target;
}

//==============================================================================
void CubicEnv::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);
    SegmentRunner::process (*this, buffer, numSamples);
}

void CubicEnv::setSampleRate (float hz)
{
    SegmentRunner::setSampleRate (*this, hz);
}

void CubicEnv::reset()
{
    SegmentRunner::reset (*this);
}

void CubicEnv::addSegment (float ms, float target, float curve)
{
    ++numSegments;
    current = numSegments;
    level = target;
    setSegment (ms, target, curve, numSegments - 1);
}

void CubicEnv::setSegment (float ms, float target, float curve, int index)
{
    ms = std::max (ms, 1.0f);
    Segment& segment = segments[(size_t) index];

    if (index == current)
    {
        if (std::abs ((double) level - (double) segment.target) < 1e-11)
        {
            level = target;
            slope = 0.0f;
            acceleration = 0.0f;
        }
        else
        {
            aim (target, 0.5f, ms / msPerSample - (float) elapsed);
        }
    }

    segment.duration = ms / msPerSample;
    segment.target = target;
    segment.curve = curve;
}

void CubicEnv::setSegmentKeepCurve (float ms, float target, int index)
{
    setSegment (ms, target, segments[(size_t) index].curve, index);
}

void CubicEnv::startSegment (int index)
{
    current = index;
    elapsed = 0;

    const Segment& segment = segments[(size_t) index];
    aim (segment.target, segment.curve, segment.duration);
}

void CubicEnv::aim (float target, float curve, float samples)
{
    const float a = level;
    const float b = target;
    const float m = a + (b - a) * curve;
    const float d = 2.0f * (a + b - 2.0f * m);
    const float t = samples;

    slope = (b - a - d) / t + d / (t * t);
    acceleration = 2.0f * d / (t * t);
}

int CubicEnv::getCurrentSegment() const
{
    return current;
}

int CubicEnv::getNumSegments() const
{
    return numSegments;
}

float CubicEnv::getLevel() const
{
    return level;
}

} // namespace SPKit

#pragma once

#include "spkit/Framework.h"

#include <array>

namespace SPKit
{

struct SegmentRunner;

/** Multi-segment envelope of straight lines that multiplies its input by the
    current level.

    Each segment has a duration (kept in samples) and a target level. The
    envelope runs the segments in order from wherever its level is, lands
    exactly on each target when a segment's time is up and holds the last
    target when the list is done. startSegment() may jump to any segment at
    any time; the new segment then starts from the current level. */
class Envelope : public virtual Base
{
public:
    static constexpr int maxSegments = 256;

    Envelope() = default;

    void process (float* buffer, int numSamples) override;
    /** Keeps every segment's time in ms: durations in samples are rescaled. */
    void setSampleRate (float hz) override;
    /** Finishes at once on the last segment's target (level 0 without segments). */
    void reset() override;

    virtual void addSegment (float ms, float target);
    /** Changes a segment. On the running segment the level jumps to the new
        target if it already sits on the old one, and otherwise heads for the
        new target in a straight line over the segment's remaining time. */
    virtual void setSegment (float ms, float target, int index);
    /** Share of the way to the final level taken when segment 0 starts
        during the last segment: 0 keeps the level, 1 jumps to the final one. */
    virtual void setRetrigger (float amount);
    virtual void startSegment (int index);
    virtual int getCurrentSegment() const;
    virtual float getLevel() const;
    virtual int getNumSegments() const;
    /** Duration in ms. */
    virtual float getSegmentTime (int index) const;
    virtual float getSegmentTarget (int index) const;

protected:
    friend struct SegmentRunner;

    struct Segment
    {
        float duration = 0.0f; // samples
        float target = 0.0f;
    };

    int numSegments = 0;
    float level = 0.0f;
    float slope = 0.0f;
    int current = 0;
    int elapsed = 0;
    float msPerSample = 1000.0f / 44100.0f;
    float retrigger = 0.0f;
    std::array<Segment, maxSegments> segments {};
};

/** Multi-segment envelope whose segments follow quadratic curves, produced
    by forward differencing: level += slope; slope += acceleration.

    A segment's `curve` is the fraction of the way from its start level to its
    target that is reached at its midpoint (0.5 = straight line). For start
    a, target b, midpoint m = a + (b − a)·curve and duration T in samples,
    with d = 2·(a + b − 2m):

        slope = (b − a − d)/T + d/T²,   acceleration = 2·d/T²

    which passes through a at the start, m at T/2 and b at T. */
class CubicEnv : public virtual Base
{
public:
    static constexpr int maxSegments = 256;

    CubicEnv() = default;

    void process (float* buffer, int numSamples) override;
    /** Keeps every segment's time in ms: durations in samples are rescaled. */
    void setSampleRate (float hz) override;
    /** Finishes at once on the last segment's target (level 0 without segments). */
    void reset() override;

    virtual void addSegment (float ms, float target, float curve);
    /** Changes a segment (at least 1 ms). On the running segment the level
        jumps to the new target if it already sits on the old one, and
        otherwise heads for the new target in a straight line over the
        segment's remaining time. */
    virtual void setSegment (float ms, float target, float curve, int index);
    virtual void setSegmentKeepCurve (float ms, float target, int index);
    virtual void startSegment (int index);
    virtual int getCurrentSegment() const;
    virtual int getNumSegments() const;
    virtual float getLevel() const;

protected:
    friend struct SegmentRunner;

    struct Segment
    {
        float duration = 0.0f; // samples
        float target = 0.0f;
        float curve = 0.5f;
    };

    int numSegments = 0;
    float level = 0.0f;
    float slope = 0.0f;
    float acceleration = 0.0f;
    int current = 0;
    int elapsed = 0;
    float msPerSample = 1000.0f / 44100.0f;
    std::array<Segment, maxSegments> segments {};

private:
    /** Sets slope and acceleration for the quadratic from `level` through the
        midpoint fraction `curve` to `target` in `samples` samples. */
    void aim (float target, float curve, float samples);
};

} // namespace SPKit

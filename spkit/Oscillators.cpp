#include "spkit/Oscillators.h"

#include <algorithm>
#include <cmath>

namespace SPKit
{

namespace
{
constexpr float pi = 3.14159265f;
constexpr float twoPi = 6.2831855f;
constexpr double piDouble = 3.14159265358979323846;
} // namespace

//==============================================================================
void Oscillator::process (float*, int numSamples)
{
    updateControl (numSamples);
}

void Oscillator::setInput (Processor*) {}

void Oscillator::setFrequencyControl (Processor* source) { setControl (source); }
void Oscillator::setPhase (float newPhase) { phase = newPhase; }
void Oscillator::setFrequency (float hz) { frequency = hz; }
float Oscillator::getPhase() const { return phase; }
float Oscillator::getFrequency() const { return frequency; }
Processor* Oscillator::getFrequencyControl() const { return control; }

//==============================================================================
LFO::LFO()
{
    LFO::setFrequency (frequency);
}

void LFO::process (float* buffer, int numSamples)
{
    updateControl (numSamples);

    for (int start = 0; start < numSamples; start += controlPeriod)
    {
        if (control != nullptr)
            LFO::setFrequency (controlBuffer[start]);

        const int end = std::min (start + controlPeriod, numSamples);
        for (int i = start; i < end; ++i)
        {
            y -= k * x;
            x += k * y;
            buffer[i] = y;
        }
    }
}

void LFO::processTogether (LFO* const* lfos, float* const* outputs, int count, int numSamples)
{
    constexpr int lanes = maxTogether;
    alignas (16) float kk[lanes] {};
    alignas (16) float yy[lanes] {};
    alignas (16) float xx[lanes] {};
    for (int i = 0; i < count; ++i)
    {
        kk[i] = lfos[i]->k;
        yy[i] = lfos[i]->y;
        xx[i] = lfos[i]->x;
    }

    for (int s = 0; s < numSamples; ++s)
    {
        for (int i = 0; i < lanes; ++i)
        {
            yy[i] -= kk[i] * xx[i];
            xx[i] += kk[i] * yy[i];
        }
        for (int i = 0; i < count; ++i)
            outputs[i][s] = yy[i];
    }

    for (int i = 0; i < count; ++i)
    {
        lfos[i]->y = yy[i];
        lfos[i]->x = xx[i];
    }
}

void LFO::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);
    LFO::setFrequency (frequency);
}

void LFO::reset()
{
    LFO::setFrequency (frequency);
    y = 1.0f;
    x = 0.0f;
}

void LFO::setFrequency (float hz)
{
    frequency = hz;
    k = (float) (2.0 * std::sin (piDouble * (double) hz / (double) sampleRate));
}

//==============================================================================
void Squarewave::process (float* buffer, int numSamples)
{
    updateControl (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        if (control != nullptr && frequencyReadDue())
            Squarewave::setFrequency (controlBuffer[i]);

        phase += increment;
        if (phase > pi && level == 1.0f)
            level = -1.0f;
        else if (phase > twoPi)
        {
            phase -= twoPi;
            level = 1.0f;
        }
        buffer[i] = level;
    }
}

void Squarewave::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);
    Squarewave::setFrequency (frequency);
}

void Squarewave::setFrequency (float hz)
{
    frequency = hz;
    increment = hz * twoPi / sampleRate;
}

void Squarewave::setPhase (float radians)
{
    phase = radians;
    level = radians < pi ? 1.0f : -1.0f;
}

//==============================================================================
void DummyOscillator::process (float* buffer, int numSamples)
{
    std::fill (buffer, buffer + numSamples, 0.0f);
}

//==============================================================================
namespace
{
/** Brings a table position into [0, size) when adding or subtracting size
    once was not enough (far out of range, NaN, or a tiny negative value that
    rounded onto size). */
float wrapSlowly (float position, float size) noexcept
{
    position = std::fmod (position, size);
    if (position < 0.0f)
        position += size;
    return position >= 0.0f && position < size ? position : 0.0f;
}

/** (1 − frac)·t[i0] + frac·t[i0 + 1], with index size wrapping to 0. */
struct Interpolation
{
    Interpolation (float position, int size) noexcept
        : i0 ((int) position), i1 (i0 + 1 < size ? i0 + 1 : 0), frac (position - (float) i0) {}

    float operator() (const float* table) const noexcept
    {
        return (1.0f - frac) * table[i0] + frac * table[i1];
    }

    int i0, i1;
    float frac;
};
} // namespace

MultiOscillator::MultiOscillator()
{
    MultiOscillator::setMassRate (massRate);
}

void MultiOscillator::process (float* out, int numSamples)
{
    if (rightPending)
    {
        std::copy (buffer, buffer + numSamples, out);
        rightPending = false;
        return;
    }
    rightPending = true;

    updateControl (numSamples);

    if (sineTable.empty())
    {
        std::fill (out, out + numSamples, 0.0f);
        std::fill (buffer, buffer + numSamples, 0.0f);
        return;
    }

    render (out, numSamples);
}

void MultiOscillator::render (float* left, int numSamples) noexcept
{
    const float* const* oddTables = wavetable.getOddTables();
    const float* const* evenTables = wavetable.getEvenTables();
    const float size = tableSize;
    const int sizeInt = (int) tableSize;
    float* const right = buffer;

    if (detuneModulation != nullptr)
        detuneModulation->process (detuneModulationBuffer, numSamples);

    TableChoice tables = chooseTables();

    LFO* lfos[numRecords];
    float* lfoBuffers[numRecords];
    for (int k = 0; k < numRecords; ++k)
    {
        lfos[k] = &massLfos[(size_t) k];
        lfoBuffers[k] = massLfoBuffers[k];
    }
    LFO::processTogether (lfos, lfoBuffers, numRecords, numSamples);

    const float am = massVariation / (massVariation + 0.2f) / 3.0f;
    float massDepth[numRecords] { 0.0f };
    for (int k = 1; k < numRecords; ++k)
        massDepth[k] = (1.0f - (float) k * am) * massAmount * (size * 0.3f);

    for (int j = 0; j < numSamples; ++j)
    {
        if (control != nullptr && frequencyReadDue())
        {
            MultiOscillator::setFrequency (controlBuffer[j]);
            tables = chooseTables();
            if (detune == 0.0f)
                lockPhases();
            if (beatFrequency > 0.0f && frequency > 0.0f)
            {
                const float beats = std::floor (frequency / beatFrequency);
                MultiOscillator::setDetune (1.0f / std::max (beats, 2.0f));
            }
        }

        if (detuneModulation != nullptr && (j & (controlPeriod - 1)) == 0)
            MultiOscillator::setDetune (detuneModulationBuffer[j]);

        currentFundamental = settleAt (currentFundamental + (fundamentalLevel - currentFundamental) * levelCoefficient, fundamentalLevel);
        currentOdd = settleAt (currentOdd + (oddLevel - currentOdd) * levelCoefficient, oddLevel);
        currentEven = settleAt (currentEven + (evenLevel - currentEven) * levelCoefficient, evenLevel);

        const Interpolation fundamental (records[0].phase, sizeInt);
        const float value = fundamental (sineTable.data()) * (currentFundamental * 0.5f);
        float sumLeft = value;
        float sumRight = value;

        const float* const oddCurrent = oddTables[tables.current];
        const float* const evenCurrent = evenTables[tables.current];
        const float* const oddNext = oddTables[tables.next];
        const float* const evenNext = evenTables[tables.next];
        const bool topTable = tables.current == tables.next;

        for (int k = 0; k < numRecords; ++k)
        {
            auto& record = records[(size_t) k];
            const float modulation = k == 0 ? 0.0f : massDepth[k] * massLfoBuffers[k][j];

            record.phase += record.increment;
            if (record.phase >= size)
                record.phase -= size;
            else if (record.phase < 0.0f)
                record.phase += size;

            if (topTable)
                continue;

            float position = modulation + record.phase;
            if (position >= size)
                position -= size;
            else if (position < 0.0f)
                position += size;
            if (! (position >= 0.0f && position < size))
                position = wrapSlowly (position, size);

            const Interpolation read (position, sizeInt);
            const float nextLevel = read (evenNext) * currentEven + read (oddNext) * currentOdd;
            const float currentLevel = read (oddCurrent) * currentOdd + read (evenCurrent) * currentEven;
            const float z = (currentLevel - nextLevel) * tables.crossfade + nextLevel;

            sumLeft += z * record.gainLeft;
            sumRight += z * record.gainRight;
        }

        left[j] = sumLeft;
        right[j] = sumRight;
    }
}

MultiOscillator::TableChoice MultiOscillator::chooseTables() const noexcept
{
    const int* lookup = wavetable.getTableLookup();
    const int* baseFrequencies = wavetable.getBaseFrequencies();
    const float designRate = (float) wavetable.getDesignRate();
    const int lastIndex = wavetable.getDesignRate() / 2;

    const int index = std::clamp ((int) std::ceil (designRate * frequency / sampleRate), 0, lastIndex);

    TableChoice choice;
    choice.current = lookup[index];
    choice.next = choice.current + 1 < wavetable.getNumTables() ? choice.current + 1 : choice.current;

    if (choice.current != choice.next)
    {
        // a = 0 at the lower edge of the table's range (the next, sparser
        // table is heard), 1 at the upper edge (the current one).
        const float o = sampleRate / designRate;
        const float lower = (float) baseFrequencies[choice.current] * o;
        const float upper = (float) baseFrequencies[choice.next] * o;
        choice.crossfade = (frequency - lower) / (upper - lower);
    }
    return choice;
}

void MultiOscillator::lockPhases() noexcept
{
    const float size = tableSize;
    const float main = records[0].phase;

    for (int k = 1; k < numRecords; ++k)
    {
        auto& record = records[(size_t) k];

        float distance = record.phase - main;
        if (distance < 0.0f)
            distance += size;

        float error = record.phaseOffset - distance;
        if (error < -size * 0.5f)
            error += size;
        else if (error > size * 0.5f)
            error -= size;

        if (error < -1.0f || error > 1.0f)
        {
            // Runs slightly fast or slow until it reaches its offset.
            record.increment = (error * 0.5f / size + 1.0f) * size * frequency / sampleRate;
        }
        else if (record.resync)
        {
            float locked = main + record.phaseOffset;
            if (locked >= size)
                locked -= size;
            record.phase = locked;
            record.increment = size * frequency / sampleRate;
            record.resync = false;
        }
    }
}

void MultiOscillator::updateIncrements() noexcept
{
    for (auto& record : records)
        record.increment = tableSize * record.ratio * frequency / sampleRate;
}

void MultiOscillator::setSampleRate (float hz)
{
    Controlled::setSampleRate (hz);

    for (auto& lfo : massLfos)
        lfo.setSampleRate (hz);
    if (detuneModulation != nullptr)
        detuneModulation->setSampleRate (hz);

    levelCoefficient = (float) (1.0 - std::exp (-1.0 / ((double) hz * 0.02)));
    MultiOscillator::setFrequency (frequency);
}

void MultiOscillator::setFrequency (float hz)
{
    const float nyquist = sampleRate * 0.5f;
    if (! (hz > 0.0f))
        hz = 0.0f;
    else if (hz > nyquist)
        hz = nyquist;

    frequency = hz;
    updateIncrements();
}

void MultiOscillator::setPhase (float radians)
{
    phase = radians;
    for (auto& record : records)
    {
        float position = tableSize * radians * record.ratio / twoPi;
        if (! (position >= 0.0f && position < tableSize))
            position = wrapSlowly (position, tableSize);
        record.phase = position;
    }
}

float MultiOscillator::getPhase() const
{
    return records[0].phase * twoPi / tableSize;
}

void MultiOscillator::setWavetable (const Wavetable& tables)
{
    wavetable.assign (tables);

    const int size = tables.getTableSize();
    tableSize = (float) size;
    sineTable.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
        sineTable[(size_t) i] = (float) std::sin ((double) i * 2.0 * piDouble / (double) size);

    updateIncrements();
}

void MultiOscillator::setPhaseOffset (float amount)
{
    static constexpr float copyRatios[numRecords] { 0.0f, 1.125f, 0.875f, 1.25f, 0.75f };

    phaseOffsetAmount = amount;
    const float span = tableSize * 4.0f * amount;
    const float base = std::fmod (span, tableSize);

    records[0].phaseOffset = 0.0f;
    for (int k = 1; k < numRecords; ++k)
    {
        float offset = std::fmod (copyRatios[k] * span, tableSize) - base;
        if (offset < 0.0f)
            offset += tableSize;
        records[(size_t) k].phaseOffset = offset;
        records[(size_t) k].resync = true;
    }
}

void MultiOscillator::setDetuneModulation (Processor* source)
{
    detuneModulation = source;
    if (source != nullptr)
    {
        source->setOutput (this);
        source->setSampleRate (sampleRate);
    }
}

void MultiOscillator::setMassRate (float rate)
{
    massRate = rate;
    for (int i = 1; i < numRecords; ++i)
        massLfos[(size_t) i].setFrequency (4.0f * (rate + (float) (i - 1) / 3.0f * rate * massVariation * 2.77f));
}

void MultiOscillator::setMassAmount (float amount) { massAmount = amount; }

void MultiOscillator::setMassVariation (float variation)
{
    massVariation = variation;
    if (variation == 0.0f)
        for (int i = 1; i < numRecords; ++i)
            massLfos[(size_t) i].reset();
    MultiOscillator::setMassRate (massRate);
}

void MultiOscillator::setDetune (float amount)
{
    static constexpr float detuneSteps[numRecords] { 0.0f, 1.0f, -1.0f, 2.0f, -2.0f };

    detune = amount;
    for (int k = 0; k < numRecords; ++k)
        records[(size_t) k].ratio = 1.0f + detuneSteps[k] * amount;
    updateIncrements();
}

void MultiOscillator::setBeatFrequency (float hz) { beatFrequency = hz; }
void MultiOscillator::setFundamentalLevel (float level) { fundamentalLevel = level; }
void MultiOscillator::setOddLevel (float level) { oddLevel = level; }
void MultiOscillator::setEvenLevel (float level) { evenLevel = level; }

void MultiOscillator::setMultiLevel (float level)
{
    multiLevel = level;
    MultiOscillator::setStereoSpread (stereoSpread);
}

void MultiOscillator::setStereoSpread (float spread)
{
    stereoSpread = spread;

    const float mainGain = 1.0f - multiLevel * 4.0f / 5.0f;
    const float towards = (1.0f + spread) * (1.0f - spread / 2.0f) * multiLevel / 5.0f;
    const float away = (1.0f - spread) * (1.0f - spread / 2.0f) * multiLevel / 5.0f;

    records[0].gainLeft = records[0].gainRight = mainGain;
    records[1].gainLeft = records[4].gainLeft = towards;
    records[1].gainRight = records[4].gainRight = away;
    records[2].gainLeft = records[3].gainLeft = away;
    records[2].gainRight = records[3].gainRight = towards;
}

Processor* MultiOscillator::getDetuneModulation() const { return detuneModulation; }
float MultiOscillator::getDetune() const { return detune; }

//==============================================================================
Portamento::Portamento (float milliseconds, float initialValue)
    : time (milliseconds), output (initialValue)
{
    Portamento::setTime (milliseconds);
}

void Portamento::process (float* buffer, int numSamples)
{
    input->process (buffer, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = buffer[i];
        s1 = flushTiny (p1 * s1 + x);
        s2 = flushTiny (p2 * s2 + x);
        s3 = flushTiny (p3 * s3 + x);
        output = w1 * s1 + w2 * s2 + w3 * s3;
        buffer[i] = (float) output;
    }
}

void Portamento::setSampleRate (float hz)
{
    Base::setSampleRate (hz);
    Portamento::setTime ((float) time);
}

void Portamento::jumpTo (float value)
{
    s1 = value / (1.0 - p1);
    s2 = value / (1.0 - p2);
    s3 = value / (1.0 - p3);
}

void Portamento::setTime (float milliseconds)
{
    time = milliseconds;
    const double fs = sampleRate;

    p1 = 1.0 - 2.4 / (fs * (time / 1000.0) / 3.5 + 10.0);
    p2 = p1 * 0.999;
    p3 = p2 * 0.999;

    // Normalises the steady-state gain w·(1/(1−p1) − 2/(1−p2) + 1/(1−p3))
    // to 1, with 1/(1 − p) approximated through −1/ln p.
    const double l1 = std::log (0.999);
    const double l0 = std::log (p1);
    const double w = 1.0 / (2.0 / (l1 + l0) - 1.0 / (2.0 * l1 + l0) - 1.0 / l0);
    w1 = w;
    w2 = -2.0 * w;
    w3 = w;

    s1 = output / (1.0 - p1);
    s2 = output / (1.0 - p2);
    s3 = output / (1.0 - p3);
}

float Portamento::getTime() const { return (float) time; }

} // namespace SPKit

#include "spkit/Oscillators.h"

#include <algorithm>
#include <cmath>

#if SPKIT_SIMD
 #include <emmintrin.h>
#endif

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

/** A phase advanced by one increment, brought back into [0, size) once. */
inline float advancePhase (float phase, float size) noexcept
{
    if (phase >= size)
        return phase - size;
    if (phase < 0.0f)
        return phase + size;
    return phase;
}

/** A read position brought into [0, size): once, then by fmod if needed. */
inline float wrapPosition (float position, float size) noexcept
{
    position = advancePhase (position, size);
    if (! (position >= 0.0f && position < size))
        position = wrapSlowly (position, size);
    return position;
}
} // namespace

/** The four banks around the current frequency with their weights: a copy's
    sample at a table position, crossfaded from the next (sparser) table at
    the lower edge of the range to the current one at the upper edge. */
struct MultiOscillator::TableBanks
{
    const float* oddCurrent;
    const float* evenCurrent;
    const float* oddNext;
    const float* evenNext;
    float odd, even, crossfade;

    float read (float position, int size) const noexcept
    {
        const Interpolation at (position, size);
        const float nextLevel = at (evenNext) * even + at (oddNext) * odd;
        const float currentLevel = at (oddCurrent) * odd + at (evenCurrent) * even;
        return (currentLevel - nextLevel) * crossfade + nextLevel;
    }
};

/** Records 1 … 4 for one block: their phases and increments (which control
    reads change, between store and load), gains and mass modulation. */
struct MultiOscillator::DetunedCopies
{
    static constexpr int first = 1;
    static constexpr int count = numRecords - first;

    DetunedCopies (MultiOscillator& owner, const float* massDepth) noexcept
        : lfoBuffers (owner.massLfoBuffers)
    {
        for (int k = 0; k < count; ++k)
        {
            depth[k] = massDepth[first + k];
            gainLeft[k] = owner.records[(size_t) (first + k)].gainLeft;
            gainRight[k] = owner.records[(size_t) (first + k)].gainRight;
        }
        load (owner);
    }

    void load (const MultiOscillator& owner) noexcept
    {
        for (int k = 0; k < count; ++k)
        {
            phase[k] = owner.records[(size_t) (first + k)].phase;
            increment[k] = owner.records[(size_t) (first + k)].increment;
        }
    }

    void store (MultiOscillator& owner) const noexcept
    {
        for (int k = 0; k < count; ++k)
            owner.records[(size_t) (first + k)].phase = phase[k];
    }

    /** Advances the copies by sample j and adds them, in record order, to
        the two sums. */
    void render (int j, bool topTable, const TableBanks& banks, float size, int sizeInt,
                 float& sumLeft, float& sumRight) noexcept
    {
       #if SPKIT_SIMD
        const __m128 vSize = _mm_set1_ps (size);
        const __m128 zero = _mm_setzero_ps();
        const auto wrapOnce = [vSize, zero] (__m128 v)
        {
            const __m128 over = _mm_cmpge_ps (v, vSize);
            const __m128 under = _mm_cmplt_ps (v, zero);
            const __m128 wrapped = _mm_or_ps (_mm_and_ps (over, _mm_sub_ps (v, vSize)),
                                              _mm_andnot_ps (over, _mm_or_ps (_mm_and_ps (under, _mm_add_ps (v, vSize)),
                                                                             _mm_andnot_ps (under, v))));
            return wrapped;
        };

        const __m128 modulation = _mm_mul_ps (_mm_load_ps (depth),
                                              _mm_setr_ps (lfoBuffers[1][j], lfoBuffers[2][j], lfoBuffers[3][j], lfoBuffers[4][j]));
        const __m128 phases = wrapOnce (_mm_add_ps (_mm_load_ps (phase), _mm_load_ps (increment)));
        _mm_store_ps (phase, phases);
        if (topTable)
            return;

        const __m128 position = wrapOnce (_mm_add_ps (modulation, phases));
        const __m128i i0 = _mm_cvttps_epi32 (position);
        const __m128 inRange = _mm_and_ps (_mm_cmpge_ps (position, zero), _mm_cmplt_ps (position, vSize));
        const __m128i lastIndex = _mm_cmpeq_epi32 (i0, _mm_set1_epi32 (sizeInt - 1));

        alignas (16) float z[count];
        if (_mm_movemask_ps (inRange) == 0xf && _mm_movemask_epi8 (lastIndex) == 0)
        {
            // Every lane reads t[i0] and t[i0 + 1] inside the table: one
            // 64-bit load per lane and bank.
            const __m128 frac = _mm_sub_ps (position, _mm_cvtepi32_ps (i0));
            const __m128 rest = _mm_sub_ps (_mm_set1_ps (1.0f), frac);
            alignas (16) int index[count];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), i0);

            const auto read = [&] (const float* table)
            {
                const __m128 ab = _mm_loadh_pi (_mm_loadl_pi (zero, reinterpret_cast<const __m64*> (table + index[0])),
                                                reinterpret_cast<const __m64*> (table + index[1]));
                const __m128 cd = _mm_loadh_pi (_mm_loadl_pi (zero, reinterpret_cast<const __m64*> (table + index[2])),
                                                reinterpret_cast<const __m64*> (table + index[3]));
                const __m128 low = _mm_shuffle_ps (ab, cd, _MM_SHUFFLE (2, 0, 2, 0));
                const __m128 high = _mm_shuffle_ps (ab, cd, _MM_SHUFFLE (3, 1, 3, 1));
                return _mm_add_ps (_mm_mul_ps (rest, low), _mm_mul_ps (frac, high));
            };

            const __m128 odd = _mm_set1_ps (banks.odd), even = _mm_set1_ps (banks.even);
            const __m128 nextLevel = _mm_add_ps (_mm_mul_ps (read (banks.evenNext), even), _mm_mul_ps (read (banks.oddNext), odd));
            const __m128 currentLevel = _mm_add_ps (_mm_mul_ps (read (banks.oddCurrent), odd), _mm_mul_ps (read (banks.evenCurrent), even));
            _mm_store_ps (z, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (currentLevel, nextLevel), _mm_set1_ps (banks.crossfade)), nextLevel));
        }
        else
        {
            alignas (16) float positions[count];
            _mm_store_ps (positions, position);
            for (int k = 0; k < count; ++k)
                z[k] = banks.read (wrapPosition (positions[k], size), sizeInt);
        }

        alignas (16) float left[count], right[count];
        _mm_store_ps (left, _mm_mul_ps (_mm_load_ps (z), _mm_load_ps (gainLeft)));
        _mm_store_ps (right, _mm_mul_ps (_mm_load_ps (z), _mm_load_ps (gainRight)));
        for (int k = 0; k < count; ++k)
        {
            sumLeft += left[k];
            sumRight += right[k];
        }
       #else
        for (int k = 0; k < count; ++k)
        {
            const float modulation = depth[k] * lfoBuffers[first + k][j];
            phase[k] = advancePhase (phase[k] + increment[k], size);
            if (topTable)
                continue;
            const float z = banks.read (wrapPosition (modulation + phase[k], size), sizeInt);
            sumLeft += z * gainLeft[k];
            sumRight += z * gainRight[k];
        }
       #endif
    }

    const float (*lfoBuffers)[controlBufferSize];
    alignas (16) float depth[count];
    alignas (16) float gainLeft[count];
    alignas (16) float gainRight[count];
    alignas (16) float phase[count];
    alignas (16) float increment[count];
};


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

    // The four detuned copies in the lanes of one vector (SSE), the main
    // oscillator alone: each lane does the scalar operations in the scalar
    // order and the copies are summed one after another, so both paths give
    // the same bits.
    DetunedCopies copies (*this, massDepth);

    for (int j = 0; j < numSamples; ++j)
    {
        if (control != nullptr && frequencyReadDue())
        {
            copies.store (*this);
            MultiOscillator::setFrequency (controlBuffer[j]);
            tables = chooseTables();
            if (detune == 0.0f)
                lockPhases();
            if (beatFrequency > 0.0f && frequency > 0.0f)
            {
                const float beats = std::floor (frequency / beatFrequency);
                MultiOscillator::setDetune (1.0f / std::max (beats, 2.0f));
            }
            copies.load (*this);
        }

        if (detuneModulation != nullptr && (j & (controlPeriod - 1)) == 0)
        {
            copies.store (*this);
            MultiOscillator::setDetune (detuneModulationBuffer[j]);
            copies.load (*this);
        }

        currentFundamental = settleAt (currentFundamental + (fundamentalLevel - currentFundamental) * levelCoefficient, fundamentalLevel);
        currentOdd = settleAt (currentOdd + (oddLevel - currentOdd) * levelCoefficient, oddLevel);
        currentEven = settleAt (currentEven + (evenLevel - currentEven) * levelCoefficient, evenLevel);

        const Interpolation fundamental (records[0].phase, sizeInt);
        const float value = fundamental (sineTable.data()) * (currentFundamental * 0.5f);
        float sumLeft = value;
        float sumRight = value;

        const TableBanks banks { oddTables[tables.current], evenTables[tables.current],
                                 oddTables[tables.next], evenTables[tables.next],
                                 currentOdd, currentEven, tables.crossfade };
        const bool topTable = tables.current == tables.next;

        // The main oscillator: no mass modulation.
        {
            auto& record = records[0];
            record.phase = advancePhase (record.phase + record.increment, size);
            if (! topTable)
            {
                const float z = banks.read (wrapPosition (0.0f + record.phase, size), sizeInt);
                sumLeft += z * record.gainLeft;
                sumRight += z * record.gainRight;
            }
        }

        copies.render (j, topTable, banks, size, sizeInt, sumLeft, sumRight);

        left[j] = sumLeft;
        right[j] = sumRight;
    }

    copies.store (*this);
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

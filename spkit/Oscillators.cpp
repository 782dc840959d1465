#include "spkit/Oscillators.h"

#include <algorithm>
#include <cmath>

#if SPKIT_SIMD
 #include <emmintrin.h>
 #if defined(__GNUC__) && defined(__x86_64__)
  // The multi-oscillator's records in 256-bit vectors, chosen at run time.
  #include <immintrin.h>
  #define SPKIT_OSCILLATOR_AVX2 1
 #endif
#endif
#ifndef SPKIT_OSCILLATOR_AVX2
 #define SPKIT_OSCILLATOR_AVX2 0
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

        // Locals: the buffer's stores could reach the members, which would
        // be reloaded after each one.
        const float coefficient = k;
        float sine = y, cosine = x;
        const int end = std::min (start + controlPeriod, numSamples);
        for (int i = start; i < end; ++i)
        {
            sine -= coefficient * cosine;
            cosine += coefficient * sine;
            buffer[i] = sine;
        }
        y = sine;
        x = cosine;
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

/** Per-sample values that the passes of the wide path hand on, for one run
    of samples. */
struct MultiOscillator::WideRun
{
    static constexpr int length = 64;
    static constexpr int lanes = 8;

    // From the recursions:
    float phase[length][lanes];      // after the advance
    float lfo[length][lanes];
    float levels[length][lanes];     // fundamental, odd, even, 0 in both halves
    float mainPhase[length];         // record 0 before the advance
    float fundamentalLevel[length];
    TableChoice tables[length];

    // From the read positions:
    int offset[length][lanes];       // 4·i0 per record: the group in the crossfade table
    float frac[length][lanes];
    const float* table[length];      // nullptr: the sample is complete in the output
    float fundamental[length];       // the output before the records are added
};

#if SPKIT_OSCILLATOR_AVX2
 // Everything up to the matching pop is compiled for AVX2 (without FMA: no
 // contraction, so every lane rounds as the scalar code does).
SPKIT_BEGIN_TARGET ("avx2")

/** All five records in the lanes of 256-bit vectors (lanes 0 … 4, record 0
    unmodulated; lanes 5 … 7 idle), in three passes over runs of samples.

    Recursions carries everything that runs from sample to sample: control
    reads with the table choice, level smoothing, the phases and the mass
    LFOs (stepped in the same lanes). placeReads computes the fundamental
    and the read positions and asks for the table lines ahead. addCopies
    has no dependency from one sample to the next, so that the processor
    overlaps the table reads and sums of many samples: each record reads
    the four banks at i0 and i0 + 1 with two 16-byte loads from the
    crossfade table, two records share a vector for the interpolation and
    the level weighting, and the crossfaded values are added to the
    fundamental in record order.

    Every lane does the scalar operations in the scalar order, so the bits
    are those of the portable path. Stack arrays use unaligned accesses
    only. */
struct MultiOscillator::WideLanes
{
    static constexpr int lanes = WideRun::lanes;

    /** One field of the five records in lanes 0 … 4 (0 in the others). */
    static __m256 gather (const MultiOscillator& o, const float SubOscillator::* field) noexcept
    {
        static_assert (sizeof (SubOscillator) % sizeof (float) == 0, "records are arrays of floats");
        constexpr int stride = (int) (sizeof (SubOscillator) / sizeof (float));
        const __m256i index = _mm256_setr_epi32 (0, stride, 2 * stride, 3 * stride, 4 * stride, 0, 0, 0);
        const __m256 inRecords = _mm256_castsi256_ps (_mm256_setr_epi32 (-1, -1, -1, -1, -1, 0, 0, 0));
        return _mm256_mask_i32gather_ps (_mm256_setzero_ps(), &(o.records[0].*field), index, inRecords, 4);
    }

    static void store (MultiOscillator& o, __m256 phase) noexcept
    {
        float p[lanes];
        _mm256_storeu_ps (p, phase);
        for (int k = 0; k < numRecords; ++k)
            o.records[(size_t) k].phase = p[k];
    }

    /** One step of the level smoothing with settleAt on every lane:
        |distance| < subnormalGuard lands on the target. */
    static __m256 smoothLevels (__m256 levels, __m256 targets, __m256 coefficient) noexcept
    {
        const __m256 moved = _mm256_add_ps (levels, _mm256_mul_ps (_mm256_sub_ps (targets, levels), coefficient));
        const __m256 distance = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), _mm256_sub_ps (moved, targets));
        return _mm256_blendv_ps (moved, targets, _mm256_cmp_ps (distance, _mm256_set1_ps (subnormalGuard), _CMP_LT_OQ));
    }

    static __m256 wrapOnce (__m256 v, __m256 size) noexcept
    {
        const __m256 over = _mm256_cmp_ps (v, size, _CMP_GE_OQ);
        const __m256 under = _mm256_cmp_ps (v, _mm256_setzero_ps(), _CMP_LT_OQ);
        return _mm256_blendv_ps (_mm256_blendv_ps (v, _mm256_add_ps (v, size), under), _mm256_sub_ps (v, size), over);
    }

    /** rest·t[i0] + frac·t[i0 + 1] of the four banks of record a in the low
        half and of record b in the high half, each weighted by its level. */
    static __m256 weighPair (const float* table, const int* offset, int a, int b,
                             __m256 rest, __m256 frac, __m256 levels) noexcept
    {
        const __m256i pick = _mm256_setr_epi32 (a, a, a, a, b, b, b, b);
        const __m256 atI0 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (table + offset[a])),
                                                  _mm_loadu_ps (table + offset[b]), 1);
        const __m256 atI1 = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (table + offset[a] + 4)),
                                                  _mm_loadu_ps (table + offset[b] + 4), 1);
        const __m256 value = _mm256_add_ps (_mm256_mul_ps (_mm256_permutevar8x32_ps (rest, pick), atI0),
                                            _mm256_mul_ps (_mm256_permutevar8x32_ps (frac, pick), atI1));
        return _mm256_mul_ps (value, levels);
    }

    /** The table reads of addCopies miss the cache when the rest of the
        voice has run since the last block; placeReads asks for them ahead,
        for the sample prefetchLag steps back (whose offsets are no longer
        in flight to memory), and for the last ones at the end. */
    static constexpr int prefetchLag = 8;

    static void prefetchReads (const WideRun& run, int i) noexcept
    {
        // Both groups of a record: the second lies on the next line for a
        // quarter of the positions.
        if (run.table[i] != nullptr)
            for (int k = 0; k < numRecords; ++k)
            {
                const float* groups = run.table[i] + run.offset[i][k];
                _mm_prefetch (reinterpret_cast<const char*> (groups), _MM_HINT_T0);
                _mm_prefetch (reinterpret_cast<const char*> (groups + 7), _MM_HINT_T0);
            }
    }

    /** Everything that runs from sample to sample, in registers over a
        run: the phases, the mass LFOs, the levels and the control reads
        with their table choice. */
    struct Recursions
    {
        explicit Recursions (MultiOscillator& owner) noexcept;

        /** Writes the state after each sample of a run into run. */
        void step (WideRun& run, int start, int runLength) noexcept;
        /** Hands the state back to the owner. */
        void finish() noexcept;

        MultiOscillator& o;
        TableChoice tables;
        const bool controlled;
        int countdown;
        // Lanes as in the vectors, between runs (float arrays: no 32-byte
        // alignment asked of the stack).
        float phase[lanes], increment[lanes];
        float lfoCoefficient[lanes], lfoSine[lanes], lfoCosine[lanes];
        float levels[lanes];
    };

    static void render (MultiOscillator& o, float* left, int numSamples) noexcept;
    /** The fundamental and the read positions of every sample of a run;
        completes the samples that need no table reads or scalar ones. */
    static void placeReads (WideRun& run, const MultiOscillator& o, float* left, float* right, int runLength) noexcept;
    static void addCopies (const WideRun& run, const MultiOscillator& o, float* left, float* right, int numSamples) noexcept;
};

void MultiOscillator::WideLanes::render (MultiOscillator& o, float* left, int numSamples) noexcept
{
    WideRun& run = *o.wideRun;

    if (o.detuneModulation != nullptr)
        o.detuneModulation->process (o.detuneModulationBuffer, numSamples);

    // The frequencies of the block are known: ask for the lookup entries
    // that their table choices will read (the rest of the voice has run
    // since the last block).
    if (o.control != nullptr)
    {
        const float scale = o.tableIndex.designRate / o.sampleRate;
        const float highest = (float) o.tableIndex.lastIndex;
        for (int j = 0; j < numSamples; j += controlPeriod)
        {
            const float scaled = o.controlBuffer[j] * scale;
            const float index = scaled > 0.0f ? std::min (scaled, highest) : 0.0f;  // NaN: 0
            _mm_prefetch (reinterpret_cast<const char*> (o.tableIndex.lookup + (int) index), _MM_HINT_T0);
        }
        constexpr int intsPerLine = 16;
        for (int n = 0; n < o.tableIndex.numTables; n += intsPerLine)
            _mm_prefetch (reinterpret_cast<const char*> (o.tableIndex.baseFrequencies + n), _MM_HINT_T0);
    }

    Recursions recursions (o);
    for (int start = 0; start < numSamples; start += WideRun::length)
    {
        const int runLength = std::min (WideRun::length, numSamples - start);
        recursions.step (run, start, runLength);
        placeReads (run, o, left + start, o.buffer + start, runLength);
        addCopies (run, o, left + start, o.buffer + start, runLength);
    }
    recursions.finish();
}

MultiOscillator::WideLanes::Recursions::Recursions (MultiOscillator& owner) noexcept
    : o (owner),
      tables (o.chooseTables()),
      controlled (o.control != nullptr),
      countdown (o.countdown),
      phase {}, increment {}, lfoCoefficient {}, lfoSine {}, lfoCosine {},
      levels { o.currentFundamental, o.currentOdd, o.currentEven, 0.0f,
               o.currentFundamental, o.currentOdd, o.currentEven, 0.0f }
{
    for (int k = 0; k < numRecords; ++k)
    {
        phase[k] = o.records[(size_t) k].phase;
        increment[k] = o.records[(size_t) k].increment;
        lfoCoefficient[k] = o.massLfos[(size_t) k].k;
        lfoSine[k] = o.massLfos[(size_t) k].y;
        lfoCosine[k] = o.massLfos[(size_t) k].x;
    }
}

void MultiOscillator::WideLanes::Recursions::step (WideRun& run, int start, int runLength) noexcept
{
    const __m256 levelTargets = _mm256_setr_ps (o.fundamentalLevel, o.oddLevel, o.evenLevel, 0.0f,
                                                o.fundamentalLevel, o.oddLevel, o.evenLevel, 0.0f);
    const __m256 levelCoefficient = _mm256_set1_ps (o.levelCoefficient);
    const __m256 size = _mm256_set1_ps (o.tableSize);
    const int controlInterval = o.controlInterval;
    Processor* const detuneModulation = o.detuneModulation;

    __m256 phase = _mm256_loadu_ps (this->phase), increment = _mm256_loadu_ps (this->increment);
    const __m256 lfoCoefficient = _mm256_loadu_ps (this->lfoCoefficient);
    __m256 lfoSine = _mm256_loadu_ps (this->lfoSine), lfoCosine = _mm256_loadu_ps (this->lfoCosine);
    __m256 levels = _mm256_loadu_ps (this->levels);

    // Levels at a fixed point of the smoothing (on the target, or stuck a
    // few units in the last place from it) stay there: the run skips the
    // recursion.
    const __m256 smoothed = smoothLevels (levels, levelTargets, levelCoefficient);
    const bool settled = _mm256_movemask_ps (_mm256_castsi256_ps (_mm256_cmpeq_epi32 (_mm256_castps_si256 (smoothed),
                                                                                      _mm256_castps_si256 (levels)))) == 0xff;

    for (int i = 0; i < runLength; ++i)
    {
        const int j = start + i;

        // As frequencyReadDue, on the local countdown. The phases stay in
        // their lanes unless the phase lock moves them.
        const bool frequencyDue = controlled && countdown == controlInterval;
        if (controlled)
            countdown = frequencyDue ? 1 : countdown + 1;

        if (frequencyDue)
        {
            o.MultiOscillator::setFrequency (o.controlBuffer[j]);
            tables = o.chooseTables();
            if (o.detune == 0.0f)
            {
                store (o, phase);
                o.lockPhases();
                phase = gather (o, &SubOscillator::phase);
            }
            if (o.beatFrequency > 0.0f && o.frequency > 0.0f)
            {
                const float beats = std::floor (o.frequency / o.beatFrequency);
                o.MultiOscillator::setDetune (1.0f / std::max (beats, 2.0f));
            }
            increment = gather (o, &SubOscillator::increment);
        }

        if (detuneModulation != nullptr && (j & (controlPeriod - 1)) == 0)
        {
            o.MultiOscillator::setDetune (o.detuneModulationBuffer[j]);
            increment = gather (o, &SubOscillator::increment);
        }

        if (! settled)
            levels = smoothLevels (levels, levelTargets, levelCoefficient);

        run.mainPhase[i] = _mm256_cvtss_f32 (phase);
        run.fundamentalLevel[i] = _mm256_cvtss_f32 (levels);
        phase = wrapOnce (_mm256_add_ps (phase, increment), size);
        lfoSine = _mm256_sub_ps (lfoSine, _mm256_mul_ps (lfoCoefficient, lfoCosine));
        lfoCosine = _mm256_add_ps (lfoCosine, _mm256_mul_ps (lfoCoefficient, lfoSine));

        _mm256_storeu_ps (run.phase[i], phase);
        _mm256_storeu_ps (run.lfo[i], lfoSine);
        _mm256_storeu_ps (run.levels[i], levels);
        run.tables[i] = tables;
    }

    _mm256_storeu_ps (this->phase, phase);
    _mm256_storeu_ps (this->increment, increment);
    _mm256_storeu_ps (this->lfoSine, lfoSine);
    _mm256_storeu_ps (this->lfoCosine, lfoCosine);
    _mm256_storeu_ps (this->levels, levels);
}

void MultiOscillator::WideLanes::Recursions::finish() noexcept
{
    if (controlled)
        o.countdown = countdown;

    for (int k = 0; k < numRecords; ++k)
    {
        o.records[(size_t) k].phase = phase[k];
        o.massLfos[(size_t) k].y = lfoSine[k];
        o.massLfos[(size_t) k].x = lfoCosine[k];
    }

    o.currentFundamental = levels[0];
    o.currentOdd = levels[1];
    o.currentEven = levels[2];
}

void MultiOscillator::WideLanes::placeReads (WideRun& run, const MultiOscillator& o,
                                             float* left, float* right, int runLength) noexcept
{
    const float* const* crossfadeTables = o.wavetable.getCrossfadeTables();
    const float* const* oddTables = o.wavetable.getOddTables();
    const float* const* evenTables = o.wavetable.getEvenTables();
    const float* const sine = o.sineTable.data();
    const float tableSize = o.tableSize;
    const int sizeInt = (int) tableSize;

    // Mass depths: lanes 1 … 4 heard; record 0 reads at 0 + phase.
    float depth[lanes] {};
    const float am = o.massVariation / (o.massVariation + 0.2f) / 3.0f;
    for (int k = 1; k < numRecords; ++k)
        depth[k] = (1.0f - (float) k * am) * o.massAmount * (tableSize * 0.3f);
    const __m256 massDepth = _mm256_loadu_ps (depth);
    const __m256 copiesOnly = _mm256_castsi256_ps (_mm256_setr_epi32 (0, -1, -1, -1, -1, -1, -1, -1));
    const __m256 size = _mm256_set1_ps (tableSize);
    const __m256 zero = _mm256_setzero_ps();

    // The fundamental of eight samples at a time, then of the rest.
    int i = 0;
    for (; i + lanes <= runLength; i += lanes)
    {
        const __m256 position = _mm256_loadu_ps (run.mainPhase + i);
        const __m256i i0 = _mm256_cvttps_epi32 (position);
        const __m256i next = _mm256_add_epi32 (i0, _mm256_set1_epi32 (1));
        const __m256i i1 = _mm256_and_si256 (next, _mm256_cmpgt_epi32 (_mm256_set1_epi32 (sizeInt), next));
        const __m256 frac = _mm256_sub_ps (position, _mm256_cvtepi32_ps (i0));
        const __m256 value = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (_mm256_set1_ps (1.0f), frac), _mm256_i32gather_ps (sine, i0, 4)),
                                            _mm256_mul_ps (frac, _mm256_i32gather_ps (sine, i1, 4)));
        const __m256 level = _mm256_mul_ps (_mm256_loadu_ps (run.fundamentalLevel + i), _mm256_set1_ps (0.5f));
        _mm256_storeu_ps (run.fundamental + i, _mm256_mul_ps (value, level));
    }
    for (; i < runLength; ++i)
    {
        const Interpolation fundamental (run.mainPhase[i], sizeInt);
        run.fundamental[i] = fundamental (sine) * (run.fundamentalLevel[i] * 0.5f);
    }

    for (i = 0; i < runLength; ++i)
    {
        const float value = run.fundamental[i];
        const TableChoice& tables = run.tables[i];

        run.table[i] = nullptr;
        if (tables.current == tables.next)
        {
            left[i] = value;
            right[i] = value;
            continue;
        }

        const __m256 raw = _mm256_add_ps (_mm256_and_ps (_mm256_mul_ps (massDepth, _mm256_loadu_ps (run.lfo[i])), copiesOnly),
                                          _mm256_loadu_ps (run.phase[i]));
        const __m256 position = wrapOnce (raw, size);
        const __m256 inRange = _mm256_and_ps (_mm256_cmp_ps (position, zero, _CMP_GE_OQ),
                                              _mm256_cmp_ps (position, size, _CMP_LT_OQ));

        if ((_mm256_movemask_ps (inRange) & 0x1f) == 0x1f)
        {
            const __m256i i0 = _mm256_cvttps_epi32 (position);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (run.offset[i]), _mm256_slli_epi32 (i0, 2));
            _mm256_storeu_ps (run.frac[i], _mm256_sub_ps (position, _mm256_cvtepi32_ps (i0)));
            run.table[i] = crossfadeTables[tables.current];
            if (i >= prefetchLag)
                prefetchReads (run, i - prefetchLag);
            continue;
        }

        // Some position far out of range: the scalar reads, as the
        // portable path makes them.
        float raws[lanes], positions[lanes];
        _mm256_storeu_ps (raws, raw);
        _mm256_storeu_ps (positions, position);
        const TableBanks banks { oddTables[tables.current], evenTables[tables.current],
                                 oddTables[tables.next], evenTables[tables.next],
                                 run.levels[i][1], run.levels[i][2], tables.crossfade };
        float sumLeft = value, sumRight = value;
        for (int k = 0; k < numRecords; ++k)
        {
            const float z = banks.read (wrapPosition (k == 0 ? raws[0] : positions[k], tableSize), sizeInt);
            sumLeft += z * o.records[(size_t) k].gainLeft;
            sumRight += z * o.records[(size_t) k].gainRight;
        }
        left[i] = sumLeft;
        right[i] = sumRight;
    }

    for (int i = std::max (0, runLength - prefetchLag); i < runLength; ++i)
        prefetchReads (run, i);
}

void MultiOscillator::WideLanes::addCopies (const WideRun& run, const MultiOscillator& o,
                                            float* left, float* right, int numSamples) noexcept
{
    // Gains in the lane order of the pair sums below.
    const auto& r = o.records;
    const __m256 gains0123 = _mm256_setr_ps (r[0].gainLeft, r[0].gainRight, r[2].gainLeft, r[2].gainRight,
                                             r[1].gainLeft, r[1].gainRight, r[3].gainLeft, r[3].gainRight);
    const __m128 gains4 = _mm_setr_ps (r[4].gainLeft, r[4].gainRight, r[4].gainLeft, r[4].gainRight);
    const __m256 one = _mm256_set1_ps (1.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float* table = run.table[i];
        if (table == nullptr)
            continue;

        const int* offset = run.offset[i];
        const __m256 frac = _mm256_loadu_ps (run.frac[i]);
        const __m256 rest = _mm256_sub_ps (one, frac);
        const __m256 oddEven = _mm256_permute_ps (_mm256_loadu_ps (run.levels[i]), _MM_SHUFFLE (2, 1, 2, 1));
        const __m256 weighed01 = weighPair (table, offset, 0, 1, rest, frac, oddEven);
        const __m256 weighed23 = weighPair (table, offset, 2, 3, rest, frac, oddEven);

        // current = odd·o + even·e, next = oddNext·o + evenNext·e per
        // record; lanes [c0 n0 c2 n2 | c1 n1 c3 n3].
        const __m256 levelSums = _mm256_add_ps (_mm256_shuffle_ps (weighed01, weighed23, _MM_SHUFFLE (2, 0, 2, 0)),
                                                _mm256_shuffle_ps (weighed01, weighed23, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m256 nextLevels = _mm256_permute_ps (levelSums, _MM_SHUFFLE (3, 3, 1, 1));
        const __m256 crossfaded = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (levelSums, nextLevels),
                                                                _mm256_broadcast_ss (&run.tables[i].crossfade)),
                                                 nextLevels);
        const __m256 panned = _mm256_mul_ps (_mm256_permute_ps (crossfaded, _MM_SHUFFLE (2, 2, 0, 0)), gains0123);

        // Record 4 alone in 128 bits.
        const __m128 frac4 = _mm_broadcast_ss (run.frac[i] + 4);
        const __m128 rest4 = _mm_sub_ps (_mm256_castps256_ps128 (one), frac4);
        const __m128 weighed4 = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (rest4, _mm_loadu_ps (table + offset[4])),
                                                        _mm_mul_ps (frac4, _mm_loadu_ps (table + offset[4] + 4))),
                                            _mm256_castps256_ps128 (oddEven));
        const __m128 levelSums4 = _mm_add_ps (_mm_shuffle_ps (weighed4, weighed4, _MM_SHUFFLE (2, 0, 2, 0)),
                                              _mm_shuffle_ps (weighed4, weighed4, _MM_SHUFFLE (3, 1, 3, 1)));
        const __m128 nextLevels4 = _mm_permute_ps (levelSums4, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 crossfaded4 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (levelSums4, nextLevels4), _mm_broadcast_ss (&run.tables[i].crossfade)),
                                               nextLevels4);
        const __m128 panned4 = _mm_mul_ps (_mm_permute_ps (crossfaded4, _MM_SHUFFLE (2, 2, 0, 0)), gains4);

        // Left and right in the two low lanes, from the fundamental on,
        // records in order.
        const __m128 low = _mm256_castps256_ps128 (panned), high = _mm256_extractf128_ps (panned, 1);
        __m128 sums = _mm_broadcast_ss (run.fundamental + i);
        sums = _mm_add_ps (sums, low);
        sums = _mm_add_ps (sums, high);
        sums = _mm_add_ps (sums, _mm_movehl_ps (low, low));
        sums = _mm_add_ps (sums, _mm_movehl_ps (high, high));
        sums = _mm_add_ps (sums, panned4);
        _mm_store_ss (left + i, sums);
        _mm_store_ss (right + i, _mm_movehdup_ps (sums));
    }
}

SPKIT_END_TARGET
#endif

namespace
{
bool cpuHasWideLanes() noexcept
{
   #if SPKIT_OSCILLATOR_AVX2
    __builtin_cpu_init();  // also when constructed before the runtime's initialisers
    return __builtin_cpu_supports ("avx2");
   #else
    return false;
   #endif
}
} // namespace

MultiOscillator::MultiOscillator()
    : wideLanes (cpuHasWideLanes())
{
   #if SPKIT_OSCILLATOR_AVX2
    if (wideLanes)
        wideRun = std::make_unique<WideRun>();
   #endif
    MultiOscillator::setMassRate (massRate);
}

MultiOscillator::~MultiOscillator() = default;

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

   #if SPKIT_OSCILLATOR_AVX2
    if (wideLanes && wideRun != nullptr && wavetable.getCrossfadeTables() != nullptr)
    {
        WideLanes::render (*this, out, numSamples);
        return;
    }
   #endif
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
    const int* lookup = tableIndex.lookup;
    const int* baseFrequencies = tableIndex.baseFrequencies;
    const float designRate = tableIndex.designRate;
    const int lastIndex = tableIndex.lastIndex;

    const int index = std::clamp ((int) std::ceil (designRate * frequency / sampleRate), 0, lastIndex);

    TableChoice choice;
    choice.current = lookup[index];
    choice.next = choice.current + 1 < tableIndex.numTables ? choice.current + 1 : choice.current;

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
    tableIndex = { wavetable.getTableLookup(), wavetable.getBaseFrequencies(), (float) wavetable.getDesignRate(),
                   wavetable.getDesignRate() / 2, wavetable.getNumTables() };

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

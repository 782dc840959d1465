#include "spkit/Wavetable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace SPKit
{

struct Wavetable::__rep
{
    static constexpr int numTables = 256;
    static constexpr int tableSize = 4096;
    static constexpr int designRate = 96000;
    static constexpr int lookupSize = designRate / 2 + 1;

    __rep();

    std::array<float*, numTables> oddTables {};
    std::array<float*, numTables> evenTables {};
    std::array<int, lookupSize> tableLookup {};
    std::array<int, numTables> baseFrequencies {};

    /** Table n: tableSize odd samples, then tableSize even samples. */
    std::unique_ptr<float[]> storage;

    static constexpr int crossfadeGroup = 4;
    static constexpr int crossfadeTableSize = crossfadeGroup * (tableSize + 1);

    /** See Wavetable::getCrossfadeTables(); made from storage. */
    std::array<const float*, numTables> crossfadeTables {};
    std::unique_ptr<float[]> crossfadeStorage;
};

// The harmonic sums are the bulk of the generation time and vectorise well.
// With GCC or Clang on x86 a second copy of that loop is compiled for AVX2
// and chosen at run time on CPUs that have it: the same operations in the
// same order (no contraction into FMA), so the same tables. The choice is an
// ordinary branch, not a load-time resolver, so sanitizer runtimes and
// plug-in loading are unaffected.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define SPKIT_AVX2_COPY 1
 #define SPKIT_ALWAYS_INLINE [[gnu::always_inline]] inline
#else
 #define SPKIT_AVX2_COPY 0
 #define SPKIT_ALWAYS_INLINE inline
#endif

namespace
{
using Rep = Wavetable::__rep;

/** highestHarmonic[n]: table n holds harmonics 2 … highestHarmonic[n]
    (1: none). */
using HarmonicLimits = std::array<int, Rep::numTables>;

/** Fills tableLookup and baseFrequencies and says which harmonics each table
    gets. 256 tables spread evenly in pitch from the note of 24 kHz down to
    about 8 Hz; table n holds every harmonic h with h·a ≤ 48000 for every
    frequency a that looks it up, and the tables above 24 kHz are empty. All
    arithmetic in single precision. */
HarmonicLimits planTables (Rep& rep)
{
    constexpr int nyquist = Rep::designRate / 2;
    constexpr int topTable = Rep::numTables - 1;
    constexpr int topBase = nyquist / 2;

    HarmonicLimits highestHarmonic {};

    for (int f = nyquist; f > topBase; --f)
        rep.tableLookup[(size_t) f] = topTable;
    rep.baseFrequencies[topTable] = topBase;
    highestHarmonic[topTable] = 1;

    const float topNote = (std::log ((float) topBase) - std::log (440.0f)) * 12.0f / std::log (2.0f) + 69.0f;

    int upper = topBase;  // highest frequency served by the table being planned
    int cursor = topBase;
    int done = 0;         // harmonics placed so far (2 … done + 1)

    for (int n = topTable - 1; n >= 0; --n)
    {
        const int maxHarmonic = nyquist / upper;
        const int base = (int) (440.0f * std::pow (2.0f, ((float) n * topNote * 0.00390625f - 69.0f) / 12.0f));

        if (cursor > base)
        {
            while (cursor > base)
                rep.tableLookup[(size_t) cursor--] = n;
            upper = base;
        }

        rep.baseFrequencies[(size_t) n] = base;
        done = std::max (done, maxHarmonic - 1);
        highestHarmonic[(size_t) n] = done + 1;
    }

    for (int f = upper; f >= 0; --f)
        rep.tableLookup[(size_t) f] = 0;
    rep.baseFrequencies[0] = 0;

    return highestHarmonic;
}

/** Sample positions θ_k: 0, then each one the single-precision sum of the
    previous one and 2π/4096. */
std::array<float, Rep::tableSize> samplePositions()
{
    std::array<float, Rep::tableSize> theta {};
    float t = 0.0f;
    for (auto& value : theta)
    {
        value = t;
        t += 0.0015339808f;
    }
    return theta;
}

/** Samples per pass over the harmonics: the running state of a pass stays
    in the first-level cache. */
constexpr int chunkSize = 256;

/** Writes samples [begin, begin + chunkSize) of every table.

    The tables are prefix sums over the harmonics: table n holds the
    single-precision sum, in increasing order of h, of the terms
    0.5·sin(fl(θ_k·h))/h for h = 2 … highestHarmonic[n], odd h in the odd
    bank, even h in the even bank. Running the harmonics upwards once and
    copying the running sums out whenever a table is complete gives exactly
    the sums of building each table from the one above it.

    sin(fl(θ_k·h)) is evaluated without a library call per term: the complex
    rotation z_h = z_(h−1)·e^(iθ_k) (double precision, error ≈ h·1e-16)
    gives c = cos(h·θ_k) and s = sin(h·θ_k) for the exact product h·θ_k; the
    single-precision product fl(θ_k·h) differs from it by an exactly known
    δ (θ_k has 24 significant bits and h fewer than 29, so θ_k·h is exact
    in double), and sin(h·θ_k + δ) = s·(1 − δ²/2) + c·(δ − δ³/6) + O(δ⁴),
    with |δ| < 0.002. Rounded to single precision this is the correctly
    rounded sine except within ~1e-12 of a rounding boundary. */
SPKIT_ALWAYS_INLINE void fillChunk (Rep& rep, const HarmonicLimits& highestHarmonic,
                                    const std::array<float, Rep::tableSize>& theta, int begin)
{
    alignas (16) double angle[chunkSize], stepCos[chunkSize], stepSin[chunkSize], c[chunkSize], s[chunkSize];
    alignas (16) float sums[2][chunkSize];  // [0]: even harmonics, [1]: odd harmonics

    for (int k = 0; k < chunkSize; ++k)
    {
        angle[k] = (double) theta[(size_t) (begin + k)];
        stepCos[k] = std::cos (angle[k]);
        stepSin[k] = std::sin (angle[k]);
        c[k] = stepCos[k];
        s[k] = stepSin[k];
        sums[0][k] = 0.0f;
        sums[1][k] = 0.0f;
    }

    int table = Rep::numTables - 2;
    const int lastHarmonic = highestHarmonic[0];

    for (int h = 2; h <= lastHarmonic; ++h)
    {
        const double hd = (double) h;
        const float hf = (float) h;
        float* const sum = sums[h & 1];

        for (int k = 0; k < chunkSize; ++k)
        {
            const double cosine = c[k] * stepCos[k] - s[k] * stepSin[k];
            const double sine = s[k] * stepCos[k] + c[k] * stepSin[k];
            c[k] = cosine;
            s[k] = sine;

            const double exact = angle[k] * hd;
            const double delta = (double) (float) exact - exact;
            const double delta2 = delta * delta;
            const double value = sine * (1.0 - 0.5 * delta2) + cosine * (delta - delta * delta2 * (1.0 / 6.0));

            sum[k] += 0.5f * (float) value / hf;
        }

        for (; table >= 0 && highestHarmonic[(size_t) table] == h; --table)
        {
            std::copy (sums[1], sums[1] + chunkSize, rep.oddTables[(size_t) table] + begin);
            std::copy (sums[0], sums[0] + chunkSize, rep.evenTables[(size_t) table] + begin);
        }
    }
}

void fillTablesPortable (Rep& rep, const HarmonicLimits& highestHarmonic, const std::array<float, Rep::tableSize>& theta)
{
    for (int begin = 0; begin < Rep::tableSize; begin += chunkSize)
        fillChunk (rep, highestHarmonic, theta, begin);
}

#if SPKIT_AVX2_COPY
[[gnu::target ("avx2")]] void fillTablesAvx2 (Rep& rep, const HarmonicLimits& highestHarmonic,
                                             const std::array<float, Rep::tableSize>& theta)
{
    for (int begin = 0; begin < Rep::tableSize; begin += chunkSize)
        fillChunk (rep, highestHarmonic, theta, begin);
}
#endif

/** Interleaves the banks of every pair of adjacent tables. */
void fillCrossfadeTables (Rep& rep)
{
    for (int n = 0; n + 1 < Rep::numTables; ++n)
    {
        float* pair = rep.crossfadeStorage.get() + (size_t) n * Rep::crossfadeTableSize;
        rep.crossfadeTables[(size_t) n] = pair;

        for (int i = 0; i <= Rep::tableSize; ++i, pair += Rep::crossfadeGroup)
        {
            const size_t k = (size_t) (i % Rep::tableSize);
            pair[0] = rep.oddTables[(size_t) n][k];
            pair[1] = rep.evenTables[(size_t) n][k];
            pair[2] = rep.oddTables[(size_t) n + 1][k];
            pair[3] = rep.evenTables[(size_t) n + 1][k];
        }
    }
}

void fillTables (Rep& rep, const HarmonicLimits& highestHarmonic, const std::array<float, Rep::tableSize>& theta)
{
#if SPKIT_AVX2_COPY
    if (__builtin_cpu_supports ("avx2"))
        return fillTablesAvx2 (rep, highestHarmonic, theta);
#endif
    fillTablesPortable (rep, highestHarmonic, theta);
}
} // namespace

Wavetable::__rep::__rep()
    : storage (new float[(size_t) (2 * numTables * tableSize)]),
      crossfadeStorage (new float[(size_t) (numTables - 1) * crossfadeTableSize])
{
    for (int n = 0; n < numTables; ++n)
    {
        oddTables[(size_t) n] = storage.get() + (size_t) (2 * n) * tableSize;
        evenTables[(size_t) n] = oddTables[(size_t) n] + tableSize;
    }

    std::fill (oddTables[numTables - 1], evenTables[numTables - 1] + tableSize, 0.0f);

    const auto highestHarmonic = planTables (*this);
    fillTables (*this, highestHarmonic, samplePositions());
    fillCrossfadeTables (*this);
}

//==============================================================================
Wavetable::Wavetable() noexcept = default;
Wavetable::Wavetable (std::shared_ptr<const __rep> representation) noexcept : rep (std::move (representation)) {}
Wavetable::Wavetable (const Wavetable& other) noexcept : rep (other.rep) {}

Wavetable& Wavetable::operator= (const Wavetable& other) noexcept
{
    assign (other);
    return *this;
}

Wavetable::~Wavetable() = default;

int Wavetable::getNumTables() const noexcept { return rep != nullptr ? __rep::numTables : 0; }
int Wavetable::getTableSize() const noexcept { return rep != nullptr ? __rep::tableSize : 0; }
int Wavetable::getDesignRate() const noexcept { return rep != nullptr ? __rep::designRate : 0; }

const float* const* Wavetable::getOddTables() const noexcept
{
    return rep != nullptr ? rep->oddTables.data() : nullptr;
}

const float* const* Wavetable::getEvenTables() const noexcept
{
    return rep != nullptr ? rep->evenTables.data() : nullptr;
}

const int* Wavetable::getTableLookup() const noexcept
{
    return rep != nullptr ? rep->tableLookup.data() : nullptr;
}

const int* Wavetable::getBaseFrequencies() const noexcept
{
    return rep != nullptr ? rep->baseFrequencies.data() : nullptr;
}

const float* const* Wavetable::getCrossfadeTables() const noexcept
{
    return rep != nullptr ? rep->crossfadeTables.data() : nullptr;
}

void Wavetable::assign (const Wavetable& other) noexcept
{
    rep = other.rep;
}

std::size_t Wavetable::getMemorySize() const noexcept
{
    if (rep == nullptr)
        return 0;
    return sizeof (__rep) + sizeof (float) * ((size_t) (2 * __rep::numTables * __rep::tableSize)
                                              + (size_t) (__rep::numTables - 1) * __rep::crossfadeTableSize);
}

//==============================================================================
WavetableManager& WavetableManager::getInstance()
{
    static WavetableManager instance;
    return instance;
}

WavetableManager::~WavetableManager() = default;

Wavetable WavetableManager::getWavetable()
{
    const std::lock_guard<std::mutex> guard (lock);

    auto rep = shared.lock();
    if (rep == nullptr)
    {
        // Not make_shared: the weak reference would keep that single block
        // (and the 190 kB lookup inside it) alive after the last handle.
        rep = std::shared_ptr<const Wavetable::__rep> (new Wavetable::__rep());
        shared = rep;
    }
    return Wavetable (std::move (rep));
}

bool WavetableManager::hasTables() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! shared.expired();
}

} // namespace SPKit

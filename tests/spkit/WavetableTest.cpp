// The shared wavetable set: exact agreement with the straightforward
// generation procedure, the band limits of every table, and the process-wide
// sharing of one reference-counted set.

#include "spkit/Wavetable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using SPKit::Wavetable;
using SPKit::WavetableManager;

namespace
{

const double pi = std::acos (-1.0);
constexpr int numTables = 256;
constexpr int tableSize = 4096;
// One entry per whole frequency from 0 to 48000 Hz, both ends included, hence the odd count.
constexpr int lookupSize = 48001;

/** The table set built the plain way, one table at a time from the top:
    copy the table above, then add each missing harmonic with one sinf per
    sample. Single precision throughout. */
struct ReferenceTables
{
    // Each bank is one flat block: sample k of table n sits at n * tableSize + k. The lookup and
    // base arrays start at -1, which is no valid table or frequency, so an entry the constructor
    // missed would show up in the comparison.
    std::vector<float> odd = std::vector<float> ((size_t) (numTables * tableSize), 0.0f);
    std::vector<float> even = std::vector<float> ((size_t) (numTables * tableSize), 0.0f);
    std::vector<int> lookup = std::vector<int> ((size_t) lookupSize, -1);
    std::vector<int> base = std::vector<int> ((size_t) numTables, -1);

    ReferenceTables()
    {
        for (int f = 48000; f >= 24001; --f)
            lookup[(size_t) f] = 255;
        base[255] = 24000;

        // The position of 24000 Hz on a scale of 12 steps per octave with 440 Hz at 69, about
        // 138.23. The tables divide the span from 0 to this note into 256 equal steps of about
        // 0.54.
        const float topNote = (std::log (24000.0f) - std::log (440.0f)) * 12.0f / std::log (2.0f) + 69.0f;
        // While table n is built, upper is the highest frequency that looks it up, cursor the
        // highest frequency not yet assigned, and done the number of harmonics already added,
        // counted from harmonic 2.
        int upper = 24000;
        int cursor = 24000;
        int done = 0;

        for (int n = 254; n >= 0; --n)
        {
            // The highest frequency of the table sets its limit, so that even there no harmonic
            // passes 48000 Hz. Table 254 starts with upper at 24000 and gets 48000 / 24000 = 2
            // harmonics' range, that is harmonic 2 alone.
            const int maxHarmonic = 48000 / upper;
            const int b = (int) (440.0f * std::pow (2.0f, ((float) n * topNote * 0.00390625f - 69.0f) / 12.0f));

            bool claimed = false;
            // Table n takes the frequencies above b up to the cursor. Near the bottom,
            // neighbouring tables can truncate to the same b and take none: tables 3, 2 and 1 all
            // give 8, so table 3 takes 9 Hz and the other two are never looked up.
            while (cursor > b)
            {
                lookup[(size_t) cursor] = n;
                --cursor;
                claimed = true;
            }
            if (claimed)
                upper = b;
            base[(size_t) n] = b;

            float* oddBank = odd.data() + n * tableSize;
            float* evenBank = even.data() + n * tableSize;
            // The table above must be complete before this copy, which is why the loop runs
            // downwards. It works because a lower table holds every harmonic of the one above, and
            // done carries over to add just the new ones.
            std::copy (oddBank + tableSize, oddBank + 2 * tableSize, oddBank);
            std::copy (evenBank + tableSize, evenBank + 2 * tableSize, evenBank);

            while (done < maxHarmonic - 1)
            {
                const int h = done + 2;
                // Harmonic h is done + 2, so both have the same parity: done = 0 adds harmonic 2
                // to the even bank, done = 1 adds harmonic 3 to the odd one.
                float* bank = (done % 2 == 1) ? oddBank : evenBank;
                float theta = 0.0f;
                for (int k = 0; k < tableSize; ++k)
                {
                    bank[k] += 0.5f * std::sin (theta * (float) h) / (float) h;
                    // The step is 2π / 4096 rounded to single precision. Summing it lets theta
                    // drift slightly from k * step, and the samples depend on that drift, so a
                    // multiplication here would change the reference.
                    theta += 0.0015339808f;
                }
                ++done;
            }
        }

        // The loop leaves upper at 8, the truncated base of table 0, so frequencies 0 to 8 go to
        // table 0. Its base is then overwritten with 0.
        for (int f = upper; f >= 0; --f)
            lookup[(size_t) f] = 0;
        base[0] = 0;
    }
};

// Builds the slow reference and one handle to the shared set once for the whole suite; the tests
// only read them. Both are held by pointer so that they can be released when the suite ends and
// not at process exit.
class WavetableContents : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        reference = new ReferenceTables();
        tables = new Wavetable (WavetableManager::getInstance().getWavetable());
    }

    static void TearDownTestSuite()
    {
        // Dropping this handle matters beyond this suite: the first WavetableManager test requires
        // that no handle is left.
        delete tables;
        delete reference;
        tables = nullptr;
        reference = nullptr;
    }

    /** Highest frequency (Hz at the design rate) that looks up table n; 0 if none. */
    static int highestFrequencyOf (int n)
    {
        int highest = 0;
        for (int f = 0; f < lookupSize; ++f)
            if (tables->getTableLookup()[f] == n)
                highest = f;
        return highest;
    }

    static ReferenceTables* reference;
    static Wavetable* tables;
};

ReferenceTables* WavetableContents::reference = nullptr;
Wavetable* WavetableContents::tables = nullptr;

} // namespace

//==============================================================================
TEST_F (WavetableContents, HasTheDesignDimensions)
{
    EXPECT_EQ (tables->getNumTables(), numTables);
    EXPECT_EQ (tables->getTableSize(), tableSize);
    EXPECT_EQ (tables->getDesignRate(), 96000);
    // A lower bound, as the set also holds more than the two banks: 4 bytes * 2 * 256 * 4096 =
    // 8388608 bytes.
    EXPECT_GE (tables->getMemorySize(), sizeof (float) * 2 * numTables * tableSize);
}

TEST_F (WavetableContents, LookupAndBaseFrequenciesEqualTheReference)
{
    for (int f = 0; f < lookupSize; ++f)
        ASSERT_EQ (tables->getTableLookup()[f], reference->lookup[(size_t) f]) << "frequency " << f;
    for (int n = 0; n < numTables; ++n)
        ASSERT_EQ (tables->getBaseFrequencies()[n], reference->base[(size_t) n]) << "table " << n;
}

TEST_F (WavetableContents, EverySampleMatchesTheReferenceWithin1e6)
{
    // The largest error over both banks is gathered first and checked once, so a failure names the
    // worst table and not merely the first bad sample.
    double maxError = 0.0;
    int worstTable = -1;
    for (int n = 0; n < numTables; ++n)
        for (int k = 0; k < tableSize; ++k)
        {
            const double oddError = std::abs ((double) tables->getOddTables()[n][k] - reference->odd[(size_t) (n * tableSize + k)]);
            const double evenError = std::abs ((double) tables->getEvenTables()[n][k] - reference->even[(size_t) (n * tableSize + k)]);
            if (std::max (oddError, evenError) > maxError)
            {
                maxError = std::max (oddError, evenError);
                worstTable = n;
            }
        }

    EXPECT_LT (maxError, 1.0e-6) << "worst table " << worstTable;
    RecordProperty ("maxAbsError", std::to_string (maxError));
}

TEST_F (WavetableContents, LookupCoversTheRangeFromTheTopTableDownToTableZero)
{
    const int* lookup = tables->getTableLookup();
    for (int f = 24001; f <= 48000; ++f)
        ASSERT_EQ (lookup[f], 255) << f;
    for (int f = 0; f <= 8; ++f)
        ASSERT_EQ (lookup[f], 0) << f;
    for (int f = 1; f < lookupSize; ++f)
        ASSERT_GE (lookup[f], lookup[f - 1]) << f;

    EXPECT_EQ (tables->getBaseFrequencies()[0], 0);
    EXPECT_EQ (tables->getBaseFrequencies()[255], 24000);
    // A base frequency is an exclusive lower bound: 24000 Hz still belongs to table 254, and 24001
    // Hz is the first above the base of table 255. The loop starts at 1 because 0 Hz equals the
    // base of table 0.
    for (int f = 1; f < lookupSize; ++f)
        ASSERT_GT (f, tables->getBaseFrequencies()[lookup[f]]) << "frequency " << f << " is below its table's base";
}

TEST_F (WavetableContents, TopTableIsSilentAndTable254HoldsTheSecondHarmonicOnly)
{
    for (int k = 0; k < tableSize; ++k)
    {
        ASSERT_EQ (tables->getOddTables()[255][k], 0.0f);
        ASSERT_EQ (tables->getEvenTables()[255][k], 0.0f);
        ASSERT_EQ (tables->getOddTables()[254][k], 0.0f);
        // The amplitude is 0.5 / h = 0.25 for h = 2. The expected sine uses exact angles, so the
        // tolerance has to absorb the drift of the summed single-precision angle.
        ASSERT_NEAR (tables->getEvenTables()[254][k], 0.25 * std::sin (2.0 * k * 2.0 * pi / tableSize), 1.0e-4);
    }
}

// The interleaved copy read by the oscillator's wide path: groups of
// {odd n, even n, odd n+1, even n+1} at every index, one more group at the
// end repeating index 0, nothing for the top table.
TEST_F (WavetableContents, CrossfadeTablesInterleaveEveryPairOfAdjacentTables)
{
    const float* const* crossfade = tables->getCrossfadeTables();
    ASSERT_NE (crossfade, nullptr);
    EXPECT_EQ (crossfade[numTables - 1], nullptr);
    EXPECT_EQ (Wavetable().getCrossfadeTables(), nullptr);

    for (int n = 0; n + 1 < numTables; ++n)
    {
        const float* const banks[4] = { tables->getOddTables()[n], tables->getEvenTables()[n],
                                        tables->getOddTables()[n + 1], tables->getEvenTables()[n + 1] };
        ASSERT_NE (crossfade[n], nullptr);
        // Runs to tableSize inclusive, giving 4097 groups. Group i starts at float 4 * i; the last
        // one, at 16384, wraps through the modulo to index 0.
        for (int i = 0; i <= tableSize; ++i)
            for (int b = 0; b < 4; ++b)
                ASSERT_EQ (crossfade[n][4 * i + b], banks[b][i % tableSize]) << "table " << n << ", index " << i << ", bank " << b;
    }
}

// Table n must hold every harmonic h with h·a ≤ 48000 for all frequencies a
// that look it up, and no other: the highest one present, the next one absent,
// and the energy that of exactly harmonics 2 … H (Parseval). Harmonics are
// measured against the sample positions the tables are built on.
TEST_F (WavetableContents, EveryTableHoldsExactlyTheHarmonicsBelowTheDesignNyquist)
{
    std::vector<double> theta ((size_t) tableSize);
    float t = 0.0f;
    for (auto& value : theta)
    {
        value = t;
        t += 0.0015339808f;
    }

    int checked = 0;
    for (int n = 0; n < 255; ++n)
    {
        const int highest = highestFrequencyOf (n);
        if (highest == 0)
            continue;
        // The same division as in the generation, now from the lookup itself. A highest frequency
        // of 47 gives 1021 harmonics and is checked; 46 gives 1043 and is skipped.
        const int harmonics = 48000 / highest;
        if (harmonics >= 1024)
            continue;  // beyond what a 4096-sample table can show cleanly

        const float* odd = tables->getOddTables()[n];
        const float* even = tables->getEvenTables()[n];

        // Amplitude of harmonic h relative to its nominal 0.5/h.
        auto relativeAmplitude = [&] (int h) {
            double sum = 0.0;
            // Correlates the table with a sine of harmonic h. A harmonic lives in one bank only,
            // so the banks are added first. A sine's squares sum to about tableSize / 2, hence the
            // factor 2 / tableSize; a harmonic at nominal strength yields 1 and an absent one 0.
            for (int k = 0; k < tableSize; ++k)
                sum += ((double) odd[k] + even[k]) * std::sin (h * theta[(size_t) k]);
            return sum * 2.0 / tableSize / (0.5 / h);
        };

        double energy = 0.0;
        for (int k = 0; k < tableSize; ++k)
            energy += ((double) odd[k] + even[k]) * ((double) odd[k] + even[k]);
        double expectedEnergy = 0.0;
        // A sine of amplitude 0.5 / h contributes its square times tableSize / 2; harmonic 2 gives
        // 0.0625 * 2048 = 128. A stray or lost harmonic that the two amplitude checks don't look
        // at shifts this sum.
        for (int h = 2; h <= harmonics; ++h)
            expectedEnergy += 0.25 / ((double) h * h) * tableSize / 2.0;

        EXPECT_NEAR (relativeAmplitude (harmonics), 1.0, 0.01) << "table " << n;
        EXPECT_NEAR (relativeAmplitude (harmonics + 1), 0.0, 0.01) << "table " << n;
        EXPECT_NEAR (energy / expectedEnergy, 1.0, 1.0e-3) << "table " << n;
        ++checked;
    }
    // Keeps the test from passing on nothing should the two skips above ever drop most tables.
    EXPECT_GT (checked, 100);
}

//==============================================================================
TEST (WavetableManager, HandlesShareOneSetThatGoesWithTheLastHandle)
{
    auto& manager = WavetableManager::getInstance();
    // A precondition for the rest: with a handle alive elsewhere, the set would outlive the block
    // below and the release could not be observed.
    ASSERT_FALSE (manager.hasTables()) << "another holder keeps the tables alive";

    {
        Wavetable first = manager.getWavetable();
        Wavetable second = manager.getWavetable();
        EXPECT_TRUE (manager.hasTables());
        EXPECT_EQ (first.getOddTables(), second.getOddTables());
        EXPECT_EQ (first.getTableLookup(), second.getTableLookup());

        Wavetable copy;
        EXPECT_EQ (copy.getOddTables(), nullptr);
        EXPECT_EQ (copy.getNumTables(), 0);
        // Until here the default-constructed handle refers to no set; assigning makes it share the
        // existing one, as the equal addresses show.
        copy.assign (first);
        EXPECT_EQ (copy.getEvenTables(), first.getEvenTables());
    }

    EXPECT_FALSE (manager.hasTables());

    // A later user gets a freshly generated set with the same contents.
    Wavetable again = manager.getWavetable();
    EXPECT_TRUE (manager.hasTables());
    EXPECT_EQ (again.getBaseFrequencies()[255], 24000);
}

TEST (WavetableManager, ConcurrentFirstUsersGetTheSameSet)
{
    // Each thread writes its own element, and the elements are read only after both joins. Both
    // handles are still alive at the comparison, so equal addresses mean one set and not memory
    // used again.
    Wavetable fromThreads[2];
    std::thread a ([&] { fromThreads[0] = WavetableManager::getInstance().getWavetable(); });
    std::thread b ([&] { fromThreads[1] = WavetableManager::getInstance().getWavetable(); });
    a.join();
    b.join();

    ASSERT_NE (fromThreads[0].getOddTables(), nullptr);
    EXPECT_EQ (fromThreads[0].getOddTables(), fromThreads[1].getOddTables());
}

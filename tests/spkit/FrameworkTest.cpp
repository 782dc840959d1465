// The shared bases of the SPKit units: connection, rate propagation, scratch
// buffers, the control-rate ramp, adapters and the multiplexer.

#include "spkit/Framework.h"
#include "tests/spkit/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

using namespace SPKitTest;

namespace
{

/** Exposes the scratch buffer of Buffered. */
struct BufferProbe : SPKit::Buffered
{
    // Hands out the pointer held by the base class, so callers read it again after each
    // setBufferSize instead of keeping an earlier copy.
    float* data() const { return buffer; }
};

/** A ModGain fed with 1.0 outputs exactly its per-sample control ramp. */
struct RampProbe
{
    // The unit is wired to the probe's own constant, so a copied probe would still point at the
    // source inside the original. The control source is not owned and has to outlive the probe.
    explicit RampProbe (SPKit::Processor* controlSource)
    {
        unit.setInput (&one);
        unit.setControl (controlSource);
    }

    ConstantSource one { 1.0f };
    SPKit::ModGain unit;
};

} // namespace

//==============================================================================
TEST (Base, SetInputAnnouncesTheConsumerAndHandsOverTheRate)
{
    CountingSource source;
    SPKit::Base unit;
    // The rate is set before connecting, so the single rate the source records can only have come
    // from setInput.
    unit.setSampleRate (48000.0f);
    unit.setInput (&source);

    EXPECT_EQ (unit.getInput(), &source);
    EXPECT_EQ (source.consumers, std::vector<SPKit::Processor*> { &unit });
    // Stops the test here if nothing was recorded, since rates[0] would otherwise read an empty
    // vector.
    ASSERT_EQ (source.rates.size(), 1u);
    EXPECT_EQ (source.rates[0], 48000.0f);

    unit.setInput (nullptr);
    EXPECT_EQ (unit.getInput(), nullptr);
}

TEST (Base, PassesItsInputThroughAndPropagatesTheRateUpstream)
{
    CountingSource source;
    SPKit::Base first, second;
    first.setInput (&source);
    second.setInput (&first);

    EXPECT_EQ (render (second, 4), (std::vector<float> { 1, 2, 3, 4 }));

    // The rate is set at the consumer end only; it has to pass through first to reach the source.
    second.setSampleRate (96000.0f);
    EXPECT_EQ (first.getSampleRate(), 96000.0f);
    EXPECT_EQ (source.getSampleRate(), 96000.0f);
}

TEST (Buffered, AllocatesAlignedZeroedBuffers)
{
    BufferProbe unit;
    EXPECT_EQ (unit.getBufferSize(), 256);

    // Starts at the default size, then grows and then shrinks to a length that is not a multiple
    // of four, so alignment and size cannot depend on a convenient length.
    for (int size : { 256, 1000, 7 })
    {
        unit.setBufferSize (size);
        EXPECT_EQ (unit.getBufferSize(), size);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (unit.data()) % 16, 0u);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ (unit.data()[i], 0.0f) << "size " << size << " index " << i;
        // Dirties the buffer so that the zero check of the next size passes only if setBufferSize
        // delivers cleared memory.
        std::fill (unit.data(), unit.data() + size, 5.0f);
    }
}

//==============================================================================
TEST (Controlled, FirstOneSampleBlockReadsOneControlSampleAndOutputsZero)
{
    // A step of 0 makes the source a constant 3, so the zero expected below is the start of the
    // ramp and not a control value.
    CountingSource control (3.0f, 0.0f);
    RampProbe probe (&control);

    const auto out = render (probe.unit, 1);

    EXPECT_EQ (control.requests, std::vector<int> { 1 });
    EXPECT_EQ (out[0], 0.0f);
}

TEST (Controlled, PhaseThreeWithSixteenSamplesReadsTwoControlSamples)
{
    CountingSource control;
    RampProbe probe (&control);

    render (probe.unit, 3);   // leaves three samples of the current period spent
    // Five samples of the first period are left, so 16 samples split into 5 + 8 + 3. Two new
    // periods begin, and their control samples are fetched in one request of 2.
    render (probe.unit, 16);

    EXPECT_EQ (control.requests, (std::vector<int> { 1, 2 }));
}

TEST (Controlled, RampReachesEachControlSampleOnePeriodAfterReadingIt)
{
    // Control samples 1, 2, 3, … ramp from 0 in steps of 1/8, so sample t
    // of the output must be exactly t/8 whatever the block lengths are, and
    // every control sample is read once, just in time.
    const std::vector<std::vector<int>> blockPatterns {
        { 256 }, { 1 }, { 8 }, { 3 }, { 13 }, { 64 }, { 1, 7, 8, 9, 255, 2 }, { 5, 250, 17 }
    };

    for (const auto& pattern : blockPatterns)
    {
        CountingSource control;
        RampProbe probe (&control);

        std::vector<float> out;
        // Cycles through the pattern until at least 2000 samples exist. The last block is not cut,
        // so the length varies: blocks of 13 end at 2002, blocks of 256 at 2048.
        for (size_t b = 0; out.size() < 2000; ++b)
        {
            const auto block = render (probe.unit, pattern[b % pattern.size()]);
            out.insert (out.end(), block.begin(), block.end());
        }

        // Multiples of 1/8 in this range are exact in a float, so the comparison needs no
        // tolerance.
        for (size_t t = 0; t < out.size(); ++t)
            ASSERT_EQ (out[t], (float) t * 0.125f) << "sample " << t << ", pattern starting " << pattern[0];

        // Rounds up, because a period that has merely begun already needed its control sample:
        // 2002 samples make 2009 / 8 = 251 periods.
        const int periodsStarted = (int) (out.size() + 7) / 8;
        EXPECT_EQ (control.totalRequested(), periodsStarted) << "pattern starting " << pattern[0];
    }
}

TEST (Controlled, RampOfIrregularControlDoesNotDependOnTheBlockLengths)
{
    // Whole periods are expanded several at a time when a block holds
    // enough of them; one-sample blocks expand sample by sample. Both must
    // give the same bits, also for control values whose steps round.
    const std::vector<std::vector<int>> blockPatterns { { 31 }, { 256 }, { 64, 1, 100, 256, 7 } };

    NoiseSource plainControl (3.0f, 11);
    RampProbe plain (&plainControl);
    // Blocks of one sample give the reference that the longer blocks have to match bit for bit.
    const auto expected = render (plain.unit, 3000, 1);

    for (const auto& pattern : blockPatterns)
    {
        // A fresh source with the same arguments as the reference; a shared one would already have
        // advanced and deliver other values.
        NoiseSource control (3.0f, 11);
        RampProbe probe (&control);
        std::vector<float> out;
        for (size_t b = 0; out.size() < expected.size(); ++b)
        {
            // Cuts the last block so that both vectors end at the same length, which the vector
            // comparison also checks. Blocks of 31 reach 2976 samples and finish with one of 24.
            const int n = std::min (pattern[b % pattern.size()], (int) (expected.size() - out.size()));
            const auto block = render (probe.unit, n);
            out.insert (out.end(), block.begin(), block.end());
        }
        EXPECT_EQ (out, expected) << "pattern starting " << pattern[0];
    }
}

TEST (Controlled, ConstantControlRampsFromZeroThenHolds)
{
    CountingSource control (5.0f, 0.0f);
    RampProbe probe (&control);

    // Blocks of 10 do not line up with the 8-sample periods, so ramps are interrupted and resumed
    // in mid-period.
    const auto out = render (probe.unit, 64, 10);

    // The first period climbs from 0 to 5 in steps of 5 / 8 = 0.625 and stands at 4.375 on sample
    // 7.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (out[(size_t) t], 0.625f * (float) t);
    // From sample 8 the ramp runs from 5 to 5, so its step is 0 and the value stays exact.
    for (int t = 8; t < 64; ++t)
        ASSERT_EQ (out[(size_t) t], 5.0f) << "sample " << t;
}

TEST (Controlled, ControlRunsAtAnEighthOfTheRate)
{
    CountingSource input, control;
    SPKit::ModGain unit;
    unit.setInput (&input);
    unit.setSampleRate (48000.0f);
    // Connecting after the rate is known makes setControl itself hand over the divided rate, 48000
    // / 8 = 6000.
    unit.setControl (&control);

    EXPECT_EQ (unit.getControl(), &control);
    EXPECT_EQ (control.consumers, std::vector<SPKit::Processor*> { &unit });
    EXPECT_EQ (control.getSampleRate(), 6000.0f);

    // A later change has to reach both links: the input at the full rate, the control at 88200 / 8
    // = 11025.
    unit.setSampleRate (88200.0f);
    EXPECT_EQ (input.getSampleRate(), 88200.0f);
    EXPECT_EQ (control.getSampleRate(), 11025.0f);
}

TEST (Controlled, WithoutControlSourceNothingIsRead)
{
    CountingSource input;
    SPKit::ModGain unit;
    unit.setInput (&input);
    unit.setGain (0.5f);

    EXPECT_EQ (render (unit, 3), (std::vector<float> { 0.5f, 1.0f, 1.5f }));
}

TEST (Controlled, ControlIntervalSetsIntervalAndCountdown)
{
    // Derives from Controlled to make its countdown readable, which the unit itself does not need
    // to expose.
    struct Probe : SPKit::Controlled
    {
        int getCountdown() const { return countdown; }
    } unit;

    EXPECT_EQ (unit.getControlInterval(), 8);
    unit.setControlInterval (3);
    EXPECT_EQ (unit.getControlInterval(), 3);
    // The countdown restarts along with the interval; a remainder counted against the old length
    // of 8 would delay the next control read.
    EXPECT_EQ (unit.getCountdown(), 3);
}

//==============================================================================
TEST (InputAdapter, CopiesCallerDataAndAdvances)
{
    const std::vector<float> data { 1, 2, 3, 4, 5 };
    SPKit::InputAdapter adapter;
    adapter.setData (data.data(), 5);

    CountingSource ignored;
    // The adapter takes its samples from setData, so a connected input is refused and must never
    // be pulled.
    adapter.setInput (&ignored);
    EXPECT_EQ (adapter.getInput(), nullptr);

    EXPECT_EQ (render (adapter, 2), (std::vector<float> { 1, 2 }));
    // The second read starts where the first stopped, and 2 + 3 samples use up exactly the five
    // supplied.
    EXPECT_EQ (render (adapter, 3), (std::vector<float> { 3, 4, 5 }));
    EXPECT_TRUE (ignored.requests.empty());

    adapter.setSampleRate (22050.0f);
    EXPECT_EQ (adapter.getSampleRate(), 22050.0f);
}

TEST (ControlAdapter, DecimatesItsInputByEight)
{
    CountingSource audio (0.0f, 1.0f);
    SPKit::ControlAdapter adapter;
    adapter.setInput (&audio);

    // The source outputs its own sample index, so the values show that the first sample of each
    // group of eight is kept.
    EXPECT_EQ (render (adapter, 3), (std::vector<float> { 0, 8, 16 }));
    EXPECT_EQ (audio.requests, std::vector<int> { 24 });
    EXPECT_EQ (render (adapter, 2), (std::vector<float> { 24, 32 }));
}

TEST (ControlAdapter, RunsItsInputAtTheAudioRate)
{
    CountingSource audio;
    SPKit::ControlAdapter adapter;
    adapter.setInput (&audio);

    CountingSource input;
    SPKit::ModGain unit;
    unit.setInput (&input);
    unit.setControl (&adapter);
    unit.setSampleRate (48000.0f);

    // The control link hands over 48000 / 8 = 6000, and the adapter has to undo that division
    // because its own input is audio.
    EXPECT_EQ (adapter.getSampleRate(), 48000.0f);
    EXPECT_EQ (audio.getSampleRate(), 48000.0f);
}

//==============================================================================
TEST (Mux, WithOneConsumerPassesStraightThrough)
{
    CountingSource source;
    SPKit::Mux mux;
    mux.setInput (&source);
    SPKit::Base consumer;
    consumer.setInput (&mux);

    EXPECT_EQ (render (consumer, 4), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (render (consumer, 2), (std::vector<float> { 5, 6 }));
    // With a single consumer each pull is a complete cycle, so no block is repeated.
    EXPECT_EQ (source.requests, (std::vector<int> { 4, 2 }));
}

TEST (Mux, WithThreeConsumersRendersOncePerCycle)
{
    CountingSource source;
    SPKit::Mux mux;
    mux.setInput (&source);
    SPKit::Base a, b, c;
    for (auto* consumer : { &a, &b, &c })
        consumer->setInput (&mux);

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        // The first pull of a cycle renders the source; b and c then receive the same block. The
        // cycles start at 1, 5 and 9.
        const auto first = render (a, 4);
        EXPECT_EQ (render (b, 4), first);
        EXPECT_EQ (render (c, 4), first);
        EXPECT_EQ (first[0], (float) (1 + 4 * cycle));
    }
    EXPECT_EQ (source.requests, (std::vector<int> { 4, 4, 4 }));

    // A consumer that leaves shortens the cycle.
    mux.setOutput (nullptr);
    // Two pulls now complete a cycle, so the next pull by a has to fetch new samples: 13 and 14
    // first, then 15.
    const auto first = render (a, 2);
    EXPECT_EQ (render (b, 2), first);
    EXPECT_EQ (render (a, 2)[0], first[0] + 2.0f);
    EXPECT_EQ (source.requests.size(), 5u);
}

TEST (Mux, ReRatesItsSourceOnlyWhenTheRateChanges)
{
    CountingSource source;
    SPKit::Mux mux;
    mux.setInput (&source);
    // Drops whatever rate the connection handed over, leaving only later changes in the record.
    source.rates.clear();

    SPKit::Base a, b;
    a.setInput (&mux);
    b.setInput (&mux);
    a.setSampleRate (48000.0f);
    b.setSampleRate (48000.0f);

    EXPECT_EQ (source.rates, std::vector<float> { 48000.0f });
}

//==============================================================================
TEST (ConnectionRules, AddInputAnnouncesTheConsumerAndHandsOverTheRate)
{
    SPKit::Add add;
    add.setSampleRate (32000.0f);
    CountingSource source;
    add.addInput (&source);

    EXPECT_EQ (add.getNumInputs(), 1);
    EXPECT_EQ (source.consumers, std::vector<SPKit::Processor*> { &add });
    EXPECT_EQ (source.rates, std::vector<float> { 32000.0f });
}

TEST (ConnectionRules, RemoveInputMovesTheLastEntryIntoTheGap)
{
    // Constants 1, 10 and 100 identify the inputs; a Switch shows the order.
    ConstantSource first (1.0f), second (10.0f), third (100.0f), stranger (1000.0f);

    struct Case
    {
        const char* name;
        std::vector<ConstantSource*> removed;
        std::vector<float> remainingOrder;
    };
    // The gap is filled by the last entry, so the order is not preserved. In the last case 1, 10,
    // 100 becomes 1, 100, then 100, then an empty list.
    const std::vector<Case> cases {
        { "first of three", { &first }, { 100.0f, 10.0f } },
        { "last of three", { &third }, { 1.0f, 10.0f } },
        { "unknown pointer", { &stranger }, { 1.0f, 10.0f, 100.0f } },
        { "all", { &second, &first, &third }, {} },
    };

    for (const auto& c : cases)
    {
        SPKit::Switch list;
        for (auto* source : { &first, &second, &third })
            list.addInput (source);
        for (auto* source : c.removed)
            list.removeInput (source);

        // A wrong count ends the test before the loop can index past the expected order.
        ASSERT_EQ (list.getNumInputs(), (int) c.remainingOrder.size()) << c.name;
        for (int k = 0; k < list.getNumInputs(); ++k)
        {
            list.select (k);
            EXPECT_EQ (render (list, 1)[0], c.remainingOrder[(size_t) k]) << c.name << ", entry " << k;
        }
    }
}

TEST (ConnectionRules, ListUnitsIgnoreSetInputAndReRateOnlyDifferingInputs)
{
    SPKit::Add add;
    CountingSource main, listed;
    add.setInput (&main);
    EXPECT_EQ (add.getInput(), nullptr);
    EXPECT_TRUE (main.consumers.empty());

    add.addInput (&listed);
    // Clears the rate received on connection so that the next checks see only what setSampleRate
    // passes on.
    listed.rates.clear();
    // The listed input already runs at this rate, so nothing may be sent to it.
    add.setSampleRate (44100.0f);
    EXPECT_TRUE (listed.rates.empty());
    add.setSampleRate (96000.0f);
    EXPECT_EQ (listed.rates, std::vector<float> { 96000.0f });
}

TEST (ConnectionRules, RatePropagatesUpstreamDividedAcrossControlLinks)
{
    // audio → Gain → ModGain (sink), with control chain
    // control source → Linear → ModGain's control input.
    CountingSource audio, controlSource;
    SPKit::Gain gain;
    SPKit::Linear controlScale (2.0f, 0.0f);
    SPKit::ModGain sink;

    gain.setInput (&audio);
    controlScale.setInput (&controlSource);
    sink.setInput (&gain);
    sink.setControl (&controlScale);
    // Set last and only at the sink, so the rate has to travel both chains. The division by 8
    // happens once, at the control link; Linear passes 12000 on unchanged.
    sink.setSampleRate (96000.0f);

    EXPECT_EQ (audio.getSampleRate(), 96000.0f);
    EXPECT_EQ (controlScale.getSampleRate(), 12000.0f);
    EXPECT_EQ (controlSource.getSampleRate(), 12000.0f);
}

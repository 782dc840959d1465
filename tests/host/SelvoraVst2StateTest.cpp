// Host chunks of Selvora through effGetChunk / effSetChunk.

#include "SelvoraVst2Fixture.h"

#include <random>

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

// Saves and restores the plugin's state as a host does, with each chunk taken both as a bank and
// as a single program. The fixture starts audio before each test, because a change must be
// followed by a processed block before it is read back. The tests compare chunk bytes, parameter
// values or both.
constexpr int numHostParameters = 130;
constexpr int lpfResonance = 20;
constexpr int phaserEnable = 94;

/** Parameter writes and chunks from the host's thread take effect at the next block. */
void runOneBlock (Vst2Effect& effect)
{
    // 512 is also the block size given to start, so the buffers must grow if that changes.
    std::vector<std::vector<float>> outputs ((size_t) effect.raw().numOutputs, std::vector<float> (512));
    effect.process (outputs, 512);
}

std::vector<float> allParameters (Vst2Effect& effect)
{
    std::vector<float> values;
    for (int i = 0; i < numHostParameters; ++i)
        values.push_back (effect.getParameter (i));
    return values;
}

class SelvoraVst2Chunks : public SelvoraVst2
{
protected:
    void SetUp() override
    {
        SelvoraVst2::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // a null effect would be used here.
        if (! HasFatalFailure())
            effect->start (44100.0, 512);
    }
};

TEST_F (SelvoraVst2Chunks, BankAndProgramChunksReadBackUnchanged)
{
    for (const bool program : { false, true })
    {
        // The chunk is read anew for each kind, so the program round begins from the state the
        // bank round left.
        const auto chunk = effect->getChunk (program);
        ASSERT_FALSE (chunk.empty()) << (program ? "program" : "bank") << " chunk";

        effect->setChunk (chunk, program);
        runOneBlock (*effect);
        EXPECT_EQ (effect->getChunk (program), chunk) << (program ? "program" : "bank") << " chunk";
    }
}

TEST_F (SelvoraVst2Chunks, ChunkCarriesParameterValuesToANewInstance)
{
    effect->setParameter (lpfResonance, 0.3f);
    effect->setParameter (phaserEnable, 1.0f);
    // The block must run before the chunks are taken; the check after it makes sure that the new
    // value has arrived, so that a later mismatch points to the chunk.
    runOneBlock (*effect);
    ASSERT_NEAR (effect->getParameter (lpfResonance), 0.3f, 1.0e-6f);
    const auto bank = effect->getChunk (false);
    const auto program = effect->getChunk (true);
    effect->stop();

    for (const bool useProgram : { false, true })
    {
        // A second instance from the same library starts with its own values, so 0.3 can only have
        // come through the chunk.
        Vst2Effect other (library->createEffect());
        other.start (44100.0, 512);
        other.setChunk (useProgram ? program : bank, useProgram);
        runOneBlock (other);
        EXPECT_NEAR (other.getParameter (lpfResonance), 0.3f, 1.0e-6f) << (useProgram ? "program" : "bank");
        EXPECT_EQ (other.getParameter (phaserEnable), 1.0f) << (useProgram ? "program" : "bank");
        other.stop();
    }
}

TEST_F (SelvoraVst2Chunks, MalformedChunksChangeNothing)
{
    // Lets pending changes settle first, so that the reference values do not shift at the first
    // block of the loop.
    runOneBlock (*effect);
    const auto parametersBefore = allParameters (*effect);
    const auto bankBefore = effect->getChunk (false);

    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random (12345);
    std::vector<std::vector<char>> malformed { {}, { 'x' }, std::vector<char> (7, '\0') };
    for (const size_t size : { 16u, 1000u, 100000u })
    {
        std::vector<char> noise (size);
        for (auto& byte : noise)
            byte = (char) (random() & 0xff);
        malformed.push_back (noise);
    }

    // Six chunks, each loaded as a program and as a bank, make twelve loads. The comparison comes
    // after the last, so a failure does not tell which load caused it.
    for (const auto& chunk : malformed)
        for (const bool program : { false, true })
        {
            effect->setChunk (chunk, program);
            runOneBlock (*effect);
        }

    EXPECT_EQ (allParameters (*effect), parametersBefore);
    EXPECT_EQ (effect->getChunk (false), bankBefore);
}

} // namespace
} // namespace Quenwick::HostTest

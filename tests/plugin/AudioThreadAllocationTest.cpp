// Counts system heap allocations made by the audio thread while the
// processor renders, with notes and host parameter writes arriving from
// another thread. This program replaces the global allocation functions, so
// it is a test program of its own.

#include "plugin/SelvoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <functional>
#include <thread>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsOnCountedThread { 0 };

void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationsOnCountedThread.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t size, size_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { noteAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void free (void* p) { __libc_free (p); }
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size ? size : 1); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size ? size : 1); }
void* operator new (size_t size, std::align_val_t a) { return allocateAligned (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAligned (size, (size_t) a); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{

// The host: an audio thread rendering 256-sample blocks with a phrase of
// notes, while its GUI thread writes parameters all the time.
struct RenderingHost
{
    Quenwick::SelvoraAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
    int block = 0;

    RenderingHost() { processor.prepareToPlay (44100.0, 256); }
    ~RenderingHost() { processor.releaseResources(); }

    // Renders `blocks` blocks, counting this thread's allocations inside
    // processBlock only. Returns the count.
    long render (int blocks, std::chrono::microseconds pause)
    {
        const long before = allocationsOnCountedThread.load();
        for (int i = 0; i < blocks; ++i, ++block)
        {
            midi.clear();
            if (block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 10);
            if (block % 8 == 5)
                midi.addEvent (juce::MidiMessage::noteOn (1, 55 + block % 12, (juce::uint8) 90), 3); // legato
            if (block % 8 == 7)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 200);
            if (block % 16 == 3)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block % 2000), 0);
            // Mapped controllers, and the ones that a pending learn counts.
            midi.addEvent (juce::MidiMessage::controllerEvent (1 + block % 3, 1, block % 128), 20);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (block * 5) % 128), 40);

            countingThisThread = true;
            processor.processBlock (buffer, midi);
            countingThisThread = false;
            std::this_thread::sleep_for (pause);
        }
        return allocationsOnCountedThread.load() - before;
    }
};

// Another thread writes parameters and, when asked, re-learns controller 7
// for the parameter it already drives; or it only switches programs, every
// 80 ms, among presets without MIDI assignments (a preset's assignments are
// rebuilt as tree nodes when it is selected).
struct ParameterWriter
{
    enum class Extra { none, learning, programChangesOnly };

    Quenwick::SelvoraAudioProcessor& processor;
    Extra extra = Extra::none;
    std::atomic<bool> running { true };
    std::thread thread { [this]
    {
        for (int n = 0; running.load(); ++n)
        {
            if (extra == Extra::programChangesOnly)
            {
                if (n % 400 == 0)
                    processor.getPluginState().getProgramChangeManager().startProgramChange ((n / 400) % 4);
            }
            else
            {
                processor.setParameter (n % Quenwick::kNumParameters, (float) (n % 100) / 100.0f);
            }
            if (extra == Extra::learning && n % 300 == 150)
                processor.getMidiProcessor().startLearning (Quenwick::kLpfResonance, 0.0f, 1.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    } };

    ~ParameterWriter()
    {
        running = false;
        thread.join();
    }
};

void expectNoAllocationOnceWarm (ParameterWriter::Extra extra,
                                 const std::function<void (RenderingHost&)>& setUp = {})
{
    RenderingHost host;
    if (setUp)
    {
        setUp (host);
        host.render (4, std::chrono::microseconds (0));
    }
    ParameterWriter writer { host.processor, extra };

    // Warm-up: pools grow to what this load needs and their pages start to
    // circulate (freed pages come back after the pools' recycling period,
    // so burstier loads need a few periods).
    const auto warmUpEnd = std::chrono::steady_clock::now()
                         + std::chrono::seconds (extra == ParameterWriter::Extra::none ? 3 : 8);
    while (std::chrono::steady_clock::now() < warmUpEnd)
        host.render (16, std::chrono::microseconds (500));

    EXPECT_EQ (host.render (400, std::chrono::microseconds (500)), 0);
}

} // namespace

TEST (AudioThreadAllocationTest, SteadyStateRenderingNeverCallsTheSystemHeap)
{
    expectNoAllocationOnceWarm (ParameterWriter::Extra::none);
}

TEST (AudioThreadAllocationTest, FadedProgramChangesNeverCallTheSystemHeap)
{
    expectNoAllocationOnceWarm (ParameterWriter::Extra::programChangesOnly);
}

TEST (AudioThreadAllocationTest, MidiDispatchAndLearningNeverCallTheSystemHeap)
{
    expectNoAllocationOnceWarm (ParameterWriter::Extra::learning, [] (RenderingHost& host) {
        auto& midiControl = host.processor.getPluginState().getMidiControl();
        midiControl.setMapping (1, Quenwick::kLpfEnvDecay, 0.0f, 1.0f);
        midiControl.setMapping (2, Quenwick::kLpfEnvDecay, 1.0f, 0.0f);
        midiControl.setMapping (7, Quenwick::kLpfResonance, 0.0f, 1.0f);
    });
}

TEST (AudioThreadAllocationTest, TheCounterSeesAllocations)
{
    countingThisThread = true;
    auto* p = new int (3);
    void* q = std::malloc (16);
    countingThisThread = false;
    delete p;
    std::free (q);
    EXPECT_GE (allocationsOnCountedThread.load(), 2);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

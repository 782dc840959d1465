// Loading and unloading the Selvora library repeatedly in one host process,
// as hosts do when scanning and when projects are opened and closed.

#include "SelvoraVst2Fixture.h"

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace Quenwick::HostTest
{
namespace
{
using namespace Vst2;

int countThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

/** Threads that end asynchronously after a join request leave /proc a little later. */
int threadsAfterSettling (int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    auto count = countThreads();
    while (count > expected && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        count = countThreads();
    }
    return count;
}

void playBriefly (Vst2Effect& effect)
{
    effect.start (44100.0, 256);
    std::vector<std::vector<float>> outputs ((size_t) effect.raw().numOutputs, std::vector<float> (256));
    effect.sendMidi ({ { 0, 0x90, 60, 100 } });
    for (int block = 0; block < 20; ++block)
        effect.process (outputs, 256);
    effect.sendMidi ({ { 0, 0x80, 60, 0 } });
    effect.process (outputs, 256);
    effect.stop();
}

TEST (SelvoraVst2Lifecycle, FiveLoadUnloadCyclesLeaveNoThreadRunning)
{
    const auto threadsBefore = countThreads();

    for (int cycle = 0; cycle < 5; ++cycle)
    {
        {
            Vst2Library library (selvoraVst2Path());
            ASSERT_TRUE (library.isLoaded()) << library.error();
            Vst2Effect effect (library.createEffect());
            playBriefly (effect);
            effect.close();
        }

        EXPECT_EQ (threadsAfterSettling (threadsBefore), threadsBefore) << "after cycle " << cycle + 1;
    }
}

TEST (SelvoraVst2Lifecycle, TheLibraryStaysMappedAfterTheHostUnloadsIt)
{
    // The plug-in's last thread may still be leaving its code when the last
    // instance has closed; unloading the library then would pull the code
    // from under it.
    {
        Vst2Library library (selvoraVst2Path());
        ASSERT_TRUE (library.isLoaded()) << library.error();
        Vst2Effect effect (library.createEffect());
        playBriefly (effect);
        effect.close();
    }

    void* stillLoaded = dlopen (selvoraVst2Path(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (stillLoaded, nullptr);
    if (stillLoaded != nullptr)
        dlclose (stillLoaded);

    // A later load finds it in place and works as the first one did.
    Vst2Library again (selvoraVst2Path());
    ASSERT_TRUE (again.isLoaded()) << again.error();
    Vst2Effect effect (again.createEffect());
    playBriefly (effect);
    EXPECT_EQ (effect.text (effGetEffectName), "Selvora");
}

TEST (SelvoraVst2Lifecycle, SeveralInstancesOfOneLibraryLiveSideBySide)
{
    Vst2Library library (selvoraVst2Path());
    ASSERT_TRUE (library.isLoaded()) << library.error();

    {
        Vst2Effect first (library.createEffect());
        Vst2Effect second (library.createEffect());
        playBriefly (first);
        playBriefly (second);
        second.close();
        playBriefly (first);
    }

    Vst2Effect third (library.createEffect());
    playBriefly (third);
    EXPECT_EQ (third.text (effGetEffectName), "Selvora");
}

} // namespace
} // namespace Quenwick::HostTest

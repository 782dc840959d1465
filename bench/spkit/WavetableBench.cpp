// Generation time and memory of the shared wavetable set.
//
// Every iteration takes a handle from the manager and drops it again; as no
// other handle exists, each one generates the whole set and frees it.
// "FirstInProcess" is the very first generation of the process, which also
// pays for fresh pages from the system; the repeated one reuses freed heap.
// Memory: "bytes" is what the set holds (Wavetable::getMemorySize());
// "heapBytes" is the growth of the allocator's in-use bytes while one handle
// is held (glibc's mallinfo2), as a cross-check.

#include "spkit/Wavetable.h"

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{

double heapInUse()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
#else
    return 0.0;
#endif
}

void reportMemory (benchmark::State& state)
{
    const double before = heapInUse();
    const auto tables = SPKit::WavetableManager::getInstance().getWavetable();
    state.counters["bytes"] = (double) tables.getMemorySize();
    state.counters["heapBytes"] = heapInUse() - before;
}

void WavetableGenerationFirstInProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto tables = SPKit::WavetableManager::getInstance().getWavetable();
        benchmark::DoNotOptimize (tables.getOddTables());
    }
    reportMemory (state);
}
BENCHMARK (WavetableGenerationFirstInProcess)->Iterations (1)->Unit (benchmark::kMillisecond);

void WavetableGeneration (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto tables = SPKit::WavetableManager::getInstance().getWavetable();
        benchmark::DoNotOptimize (tables.getOddTables());
    }
    reportMemory (state);
}
BENCHMARK (WavetableGeneration)->Unit (benchmark::kMillisecond);

/** A handle taken while another one is alive only shares the set. */
void WavetableSharedHandle (benchmark::State& state)
{
    const auto keeper = SPKit::WavetableManager::getInstance().getWavetable();
    for (auto _ : state)
    {
        const auto tables = SPKit::WavetableManager::getInstance().getWavetable();
        benchmark::DoNotOptimize (tables.getOddTables());
    }
}
BENCHMARK (WavetableSharedHandle);

} // namespace

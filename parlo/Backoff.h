#pragma once

#include <thread>

namespace parlo
{

/** One step of a spin-wait: the first 20 steps spin, every further step
    yields the time slice (a zero-length sleep). */
class Backoff
{
public:
    void pause() noexcept
    {
        if (++spins > spinsBeforeYielding)
            std::this_thread::yield();
    }

private:
    static constexpr int spinsBeforeYielding = 20;
    int spins = 0;
};

} // namespace parlo

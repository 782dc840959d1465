#pragma once

#include <cstdint>

namespace Quenwick
{

// Switches the calling thread to flush-to-zero and denormals-are-zero with
// every floating-point exception masked for the lifetime of the object, and
// restores the previous mode with its exception flags cleared. On x86-64 this
// is the SSE control word 0x9FC0; elsewhere the object does nothing.
class ScopedDenormalFlush
{
public:
    static constexpr std::uint32_t flushControlWord = 0x9FC0;

    ScopedDenormalFlush() noexcept;
    ~ScopedDenormalFlush() noexcept;

    ScopedDenormalFlush (const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator= (const ScopedDenormalFlush&) = delete;

    // The SSE control word of the calling thread (0 where there is none).
    static std::uint32_t currentControlWord() noexcept;

private:
    std::uint32_t saved = 0;
};

} // namespace Quenwick

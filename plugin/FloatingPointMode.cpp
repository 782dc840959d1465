/*
 * Sets the SSE control word in the constructor and puts the saved one back in the destructor, so
 * an object must be destroyed on the thread that made it. Other processors get empty versions.
 */
#include "plugin/FloatingPointMode.h"

#if defined(__x86_64__) || defined(_M_X64)
 #include <xmmintrin.h>
 #define SELVORA_HAS_SSE_CONTROL 1
#else
 #define SELVORA_HAS_SSE_CONTROL 0
#endif

namespace Quenwick
{

#if SELVORA_HAS_SSE_CONTROL
// The low six bits of MXCSR are the sticky exception flags.
static constexpr std::uint32_t exceptionFlagBits = 0x3F;

ScopedDenormalFlush::ScopedDenormalFlush() noexcept : saved (_mm_getcsr())
{
    _mm_setcsr (flushControlWord);
}

ScopedDenormalFlush::~ScopedDenormalFlush() noexcept
{
    // Drops the flags that were already set on entry: a saved 0x1FA0 is restored as 0x1F80.
    _mm_setcsr (saved & ~exceptionFlagBits);
}

std::uint32_t ScopedDenormalFlush::currentControlWord() noexcept
{
    return _mm_getcsr();
}
#else
ScopedDenormalFlush::ScopedDenormalFlush() noexcept {}
ScopedDenormalFlush::~ScopedDenormalFlush() noexcept {}
std::uint32_t ScopedDenormalFlush::currentControlWord() noexcept { return 0; }
#endif

} // namespace Quenwick

/*
 * Checks that a scope guard makes x86-64 arithmetic turn denormal results into zero and restores
 * the previous mode when it is destroyed.
 */
#include "plugin/FloatingPointMode.h"

#include <gtest/gtest.h>

#include <cfloat>

using Quenwick::ScopedDenormalFlush;

#if defined(__x86_64__) || defined(_M_X64)
TEST (FloatingPointModeTest, FlushesDenormalsInsideAndRestoresAfter)
{
    const auto before = ScopedDenormalFlush::currentControlWord();
    // Being volatile, the value must be read at run time, so the multiplications cannot be folded
    // at compile time, where the guard has no effect.
    volatile float tiny = FLT_MIN;
    {
        const ScopedDenormalFlush flush;
        EXPECT_EQ (ScopedDenormalFlush::currentControlWord(), 0x9FC0u);
        volatile float result = tiny * 0.5f; // a denormal without flushing
        EXPECT_EQ (result, 0.0f);
    }
    EXPECT_EQ (ScopedDenormalFlush::currentControlWord() & ~0x3Fu, before & ~0x3Fu);
    volatile float result = tiny * 0.5f;
    EXPECT_GT (result, 0.0f);
}
#endif

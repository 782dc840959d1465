/*
 * Checks a callable wrapper by its visible effects: an empty one does nothing and yields false,
 * copies own separate callables, and arguments and captures arrive intact. Counted supplies the
 * evidence for ownership through its count of live objects.
 */
#include "parlo/Function.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

TEST (Function, NoneDoesNothingAndReturnsFalse)
{
    parlo::Function<bool()> idle;
    EXPECT_FALSE (idle());

    parlo::Function<void()> none = parlo::Function<void()>::None();
    none();

    parlo::Function<bool()> explicitNone = parlo::Function<bool()>::None();
    EXPECT_FALSE (explicitNone());
}

// Counts live copies, so that leaks and double destructions show.
struct Counted
{
    static inline int live = 0;
    // Shared by all copies, so calls through either wrapper add up in one place.
    int* calls;

    explicit Counted (int* c) : calls (c) { ++live; }
    Counted (const Counted& other) : calls (other.calls) { ++live; }
    ~Counted() { --live; }
    bool operator()() const { ++*calls; return true; }
};

TEST (Function, CopiesAndDestroysItsCallable)
{
    int calls = 0;

    {
        parlo::Function<bool()> first { Counted (&calls) };
        parlo::Function<bool()> second (first);
        EXPECT_EQ (Counted::live, 2);

        EXPECT_TRUE (first());
        EXPECT_TRUE (second());
        EXPECT_EQ (calls, 2);

        // Assigning an empty function must destroy the callable held so far, taking the count from
        // 2 to 1 while first keeps its own.
        second = parlo::Function<bool()>();
        EXPECT_EQ (Counted::live, 1);
        EXPECT_FALSE (second());

        second = first;
        EXPECT_EQ (Counted::live, 2);
        EXPECT_TRUE (second());
        EXPECT_EQ (calls, 3);
    }

    EXPECT_EQ (Counted::live, 0);
}

TEST (Function, PassesArgumentsAndHoldsLargeCaptures)
{
    std::array<char, 96> payload {};
    payload[95] = 5;

    parlo::Function<int (int, int)> add = [payload] (int a, int b) { return a + b + payload[95]; };
    parlo::Function<int (int, int)> copy = add;

    // 2 + 3 + 5 is 10 only if the last byte of the 96 survived the copy.
    EXPECT_EQ (copy (2, 3), 10);
}

} // namespace

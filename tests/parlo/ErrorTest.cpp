/*
 * Checks parlo::fail() and the parlo::Error it throws. The table drives fail() with different
 * paths, lines and reasons and compares the whole description as well as its separate parts. The
 * other tests cover the default reason and the wording of the predefined reasons, which appear
 * unchanged in the descriptions.
 */
#include "parlo/Error.h"

#include <gtest/gtest.h>

namespace
{

struct FailCase
{
    const char* sourcePath;
    int line;
    const char* reason;
    const char* fileName;
    const char* description;
};

const FailCase failCases[] = {
    { "/src/parlo/F.cpp", 160, "R", "F.cpp", "R at file 'F.cpp' line 160 with code = 1" },
    { "C:\\src\\parlo\\PagedFreeStore.cpp", 7, parlo::Error::allocationLimitReached, "PagedFreeStore.cpp",
      "the limit of memory allocations was reached at file 'PagedFreeStore.cpp' line 7 with code = 1" },
    { "Bare.cpp", 0, parlo::Error::generalError, "Bare.cpp",
      "a general error occurred at file 'Bare.cpp' line 0 with code = 1" },
};

TEST (Error, FailThrowsWithCodeOneAndFixedDescription)
{
    for (const auto& c : failCases)
    {
        try
        {
            parlo::fail (c.sourcePath, c.line, c.reason);
            // Reached only if fail() returns, which would otherwise let the case pass without a
            // single check.
            ADD_FAILURE() << "fail() returned";
        }
        catch (const parlo::Error& error)
        {
            EXPECT_STREQ (error.what(), c.description);
            EXPECT_EQ (error.getCode(), 1);
            EXPECT_EQ (error.getReason(), c.reason);
            EXPECT_EQ (error.getSourceFileName(), c.fileName);
            EXPECT_EQ (error.getLineNumber(), c.line);
        }
    }
}

TEST (Error, DefaultReasonIsTheGeneralError)
{
    try
    {
        parlo::fail ("x/G.cpp", 3);
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ (error.what(), "a general error occurred at file 'G.cpp' line 3 with code = 1");
    }
}

TEST (Error, ReasonTexts)
{
    EXPECT_STREQ (parlo::Error::memoryRequestTooLarge, "the memory request was too large");
    EXPECT_STREQ (parlo::Error::blockSizeTooSmall, "the block size is too small");
    EXPECT_STREQ (parlo::Error::allocationLimitReached, "the limit of memory allocations was reached");
    EXPECT_STREQ (parlo::Error::allocationFailed, "a memory allocation failed");
    EXPECT_STREQ (parlo::Error::generalError, "a general error occurred");
}

} // namespace

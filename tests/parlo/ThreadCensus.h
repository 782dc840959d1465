#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace parlo::test
{

/** Number of threads of this process with the given name, read from
    /proc/self/task; -1 where the system does not list threads there. */
inline int countThreadsNamed (const std::string& name)
{
   #if defined (__linux__)
    std::error_code error;
    int count = 0;

    for (std::filesystem::directory_iterator task ("/proc/self/task", error), end;
         ! error && task != end; task.increment (error))
    {
        std::ifstream comm (task->path() / "comm");
        std::string taskName;

        if (std::getline (comm, taskName) && taskName == name)
            ++count;
    }

    return error ? -1 : count;
   #else
    return -1;
   #endif
}

} // namespace parlo::test

/** Expects `expected` threads named `name` where the system lists threads. */
#define EXPECT_THREADS_NAMED(name, expected)                                   \
    do                                                                         \
    {                                                                          \
        const int census = parlo::test::countThreadsNamed (name);             \
        if (census >= 0)                                                       \
            EXPECT_EQ (census, (expected)) << "threads named " << (name);      \
    } while (false)

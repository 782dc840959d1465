/*
 * Checks that parlo::CatchAny runs a function and hands an escaping exception to the JUCE
 * application's unhandledException(). RecordingApplication takes the place of that application and
 * keeps the last report and a count, which the tests read back. Constructing it registers it as
 * the current application instance, so each test creates its own before anything throws. The death
 * test does without one and expects the process to end.
 */
#include "parlo/CatchAny.h"
#include "parlo/Error.h"
#include "parlo/InterruptibleThread.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <mutex>
#include <stdexcept>

namespace
{

// Stands in for the JUCE application whose handler receives escaped exceptions.
class RecordingApplication final : public juce::JUCEApplicationBase
{
public:
    struct Report
    {
        bool hadException = false;
        std::string description;
        juce::String file;
        int line = 0;
    };

    // Returns a copy made under the lock, since a report can arrive from another thread.
    Report lastReport()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return report;
    }

    int reportCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

    void unhandledException (const std::exception* exception, const juce::String& file, int line) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The pointer is null for a thrown object that is no std::exception, which leaves the
        // description empty. The text is copied because the exception does not outlive its
        // handling.
        report = { exception != nullptr, exception != nullptr ? exception->what() : "", file, line };
        ++count;
    }

    const juce::String getApplicationName() override      { return "test"; }
    const juce::String getApplicationVersion() override   { return "1"; }
    bool moreThanOneInstanceAllowed() override             { return true; }
    void initialise (const juce::String&) override         {}
    void shutdown() override                               {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override                    {}
    void suspended() override                              {}
    void resumed() override                                {}

private:
    std::mutex mutex;
    Report report;
    int count = 0;
};

TEST (CatchAny, ReportsEscapedExceptionsToTheApplication)
{
    RecordingApplication application;

    // A parlo::Error brings its own file name and line into the report; the other exceptions below
    // are reported with CatchAny.cpp as their file.
    parlo::CatchAny ([] { parlo::fail ("/src/Worker.cpp", 42, parlo::Error::allocationFailed); });
    auto report = application.lastReport();
    EXPECT_TRUE (report.hadException);
    EXPECT_EQ (report.description, "a memory allocation failed at file 'Worker.cpp' line 42 with code = 1");
    EXPECT_EQ (report.file, "Worker.cpp");
    EXPECT_EQ (report.line, 42);

    parlo::CatchAny ([] { throw std::runtime_error ("standard"); });
    report = application.lastReport();
    EXPECT_EQ (report.description, "standard");
    EXPECT_TRUE (report.file.endsWith ("CatchAny.cpp"));

    parlo::CatchAny ([] { throw 7; });
    report = application.lastReport();
    EXPECT_FALSE (report.hadException);
    EXPECT_TRUE (report.file.endsWith ("CatchAny.cpp"));

    parlo::CatchAny ([] {});
    // Three of the four functions threw; the empty one must add no report.
    EXPECT_EQ (application.reportCount(), 3);
}

TEST (CatchAny, GuardsInterruptibleThreads)
{
    RecordingApplication application;

    {
        parlo::InterruptibleThread thread ("ParloThrower");
        thread.start ([] { parlo::fail ("T.cpp", 5); });
        // Joining ensures that the report has been made before it is counted.
        thread.join();
    }

    EXPECT_EQ (application.reportCount(), 1);
    EXPECT_EQ (application.lastReport().line, 5);
}

TEST (CatchAnyDeathTest, TerminatesWithoutAnApplication)
{
    // This style runs the test's child process from a fresh start of the program instead of only
    // forking, which matters once threads have been in use.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    ASSERT_EQ (juce::JUCEApplicationBase::getInstance(), nullptr);
    // The empty pattern accepts any error output; only the death itself is checked.
    EXPECT_DEATH (parlo::CatchAny ([] { throw 1; }), "");
}

} // namespace

/*
 * Runs a callable and turns whatever it throws into a report to the application, so nothing
 * propagates to the caller.
 */
#include "parlo/CatchAny.h"

#include "parlo/Error.h"

#include <juce_events/juce_events.h>

#include <exception>

namespace parlo
{

namespace
{
    void report (const std::exception* exception, const char* sourceFile, int lineNumber) noexcept
    {
        if (juce::JUCEApplicationBase::getInstance() == nullptr)
            std::terminate();

        juce::JUCEApplicationBase::sendUnhandledException (exception, sourceFile, lineNumber);
    }
}

void CatchAny (const Function<void()>& f) noexcept
{
    try
    {
        f();
    }
    catch (const Error& error)
    {
        // This handler has to precede the one for std::exception, the base of Error, which would
        // otherwise catch it and lose its location.
        report (&error, error.getSourceFileName().c_str(), error.getLineNumber());
    }
    catch (const std::exception& exception)
    {
        report (&exception, __FILE__, __LINE__);
    }
    catch (...)
    {
        report (nullptr, __FILE__, __LINE__);
    }
}

} // namespace parlo

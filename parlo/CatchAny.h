#pragma once

#include "parlo/Function.h"

namespace parlo
{

/** Runs f on behalf of a thread. An exception escaping f is handed to the
    JUCE application's unhandled-exception handler: an Error with its own
    description, file name and line, anything else with the location of
    CatchAny. Without an application object the process is terminated. */
void CatchAny (const Function<void()>& f) noexcept;

} // namespace parlo

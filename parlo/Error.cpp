/*
 * Implements an exception that composes its whole message on construction, and the helper that
 * throws it.
 */
#include "parlo/Error.h"

#include <utility>

namespace parlo
{

namespace
{
    std::string fileNamePart (const char* path)
    {
        const std::string full (path != nullptr ? path : "");
        // Either kind of slash ends the directory part, so "src/a.cpp" gives "a.cpp"; a null path
        // gives an empty name.
        const auto separator = full.find_last_of ("/\\");
        return separator == std::string::npos ? full : full.substr (separator + 1);
    }
}

Error::Error (int errorCode, std::string reasonText, const char* sourcePath, int line)
    : code (errorCode),
      reason (std::move (reasonText)),
      sourceFileName (fileNamePart (sourcePath)),
      lineNumber (line)
{
    // Built here because what() may not throw and returns a pointer into this string.
    description = reason + " " + "at file" + " '" + sourceFileName + "' " + "line" + " "
                + std::to_string (lineNumber) + " " + "with code" + " = " + std::to_string (code);
}

const char* Error::what() const noexcept
{
    return description.c_str();
}

void fail (const char* sourcePath, int lineNumber, const char* reason)
{
    throw Error (Error::general, reason, sourcePath, lineNumber);
}

} // namespace parlo

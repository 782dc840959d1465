#pragma once

#include <exception>
#include <string>

namespace parlo
{

/** The library's exception: a code, a fixed reason text and the source
    location that raised it. */
class Error : public std::exception
{
public:
    enum Code
    {
        general = 1
    };

    // The reasons with which the library fails.
    static constexpr const char* generalError = "a general error occurred";
    static constexpr const char* memoryRequestTooLarge = "the memory request was too large";
    static constexpr const char* blockSizeTooSmall = "the block size is too small";
    static constexpr const char* allocationLimitReached = "the limit of memory allocations was reached";
    static constexpr const char* allocationFailed = "a memory allocation failed";

    /** sourcePath may be a full path; only its file-name part is kept. */
    Error (int code, std::string reason, const char* sourcePath, int lineNumber);

    /** "<reason> at file '<file>' line <line> with code = <code>" */
    const char* what() const noexcept override;

    int getCode() const noexcept                          { return code; }
    const std::string& getReason() const noexcept         { return reason; }
    const std::string& getSourceFileName() const noexcept { return sourceFileName; }
    int getLineNumber() const noexcept                    { return lineNumber; }

private:
    int code;
    std::string reason;
    std::string sourceFileName;
    int lineNumber;
    std::string description;
};

/** Throws an Error with code 1 for the given source location. */
[[noreturn]] void fail (const char* sourcePath, int lineNumber, const char* reason = Error::generalError);

} // namespace parlo

#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace Quenwick
{

/** A VST program or bank file that cannot be read or is not of the opaque
    chunk kind; what() is the reason. */
class VstFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The chunk of an ".fxp" (format "FPCh") or ".fxb" (format "FBCh") file.
    Throw VstFileError when the file cannot be read, is truncated or has
    other magics (the parameter-list kinds included). */
juce::MemoryBlock readVstProgramFile (const juce::File& file);
juce::MemoryBlock readVstBankFile (const juce::File& file);

/** The same from a stream positioned at the file's first byte. */
juce::MemoryBlock readVstProgram (juce::InputStream& input);
juce::MemoryBlock readVstBank (juce::InputStream& input);

} // namespace Quenwick

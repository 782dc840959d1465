/*
 * Fetches the first voice under the lock; the unchecked cast requires it to be a SelvoraVoice.
 */
#include "synth/SelvoraSynthesizer.h"

#include "synth/SelvoraVoice.h"

namespace Quenwick
{

SelvoraVoice* SelvoraSynthesizer::getVoice() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<SelvoraVoice*> (voices.getFirst());
}

} // namespace Quenwick

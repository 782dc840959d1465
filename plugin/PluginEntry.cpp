#include "plugin/SelvoraAudioProcessor.h"

// The plug-in client wrappers create the processor through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quenwick::SelvoraAudioProcessor();
}

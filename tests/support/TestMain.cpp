#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs inside a JUCE initialiser so that the message
// manager exists and the main thread is the message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

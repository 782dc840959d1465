/*
 * Acts as a plug-in processor and as its own listener, so that edit gestures and value changes end
 * up in one ordered log. Gestures arrive through the listener callbacks, values through the
 * setParameter override, and both go through record(). There is no lock, so calls and reads of the
 * log must not overlap.
 */
#pragma once

#include "tests/support/MinimalAudioProcessor.h"

#include <algorithm>
#include <ostream>
#include <thread>
#include <vector>

namespace Quenwick::test
{

/** What the host hears from the plug-in: begin-edit, a value set through
    the index-based setParameter, end-edit. */
struct HostMessage
{
    enum Kind { begin, set, end };

    Kind kind;
    int index;
    // Stays 0 for begin and end, so comparing those messages comes down to kind and index.
    float value = 0.0f;

    bool operator== (const HostMessage& other) const
    {
        return kind == other.kind && index == other.index && value == other.value;
    }

    friend std::ostream& operator<< (std::ostream& out, const HostMessage& m)
    {
        // Indexed by Kind, so the order must match the enum. A set of parameter 5 to 0.5 prints as
        // "set 5 0.500000".
        static const char* const names[] { "begin", "set", "end" };
        return out << names[m.kind] << ' ' << m.index << (m.kind == set ? " " + std::to_string (m.value) : "");
    }
};

/** A minimal AudioProcessor with 130 index-based parameters that records
    the host messages it sends, and the threads they come from. It is
    driven by one thread at a time. */
class RecordingProcessor final : public MinimalAudioProcessor,
                                 private juce::AudioProcessorListener
{
public:
    explicit RecordingProcessor (double sampleRate = 44100.0)
    {
        setRateAndBufferSizeDetails (sampleRate, 512);
        addListener (this);
    }

    ~RecordingProcessor() override { removeListener (this); }

    // Runs parallel to threads: messages[i] was recorded on threads[i]. record() and clear() keep
    // the two the same length.
    std::vector<HostMessage> messages;
    std::vector<std::thread::id> threads;

    // Ignores the value, so sets of one parameter to different values all count.
    int count (HostMessage::Kind kind, int index) const
    {
        return static_cast<int> (std::count_if (messages.begin(), messages.end(), [=] (const HostMessage& m)
                                                { return m.kind == kind && m.index == index; }));
    }

    void clear()
    {
        messages.clear();
        threads.clear();
    }

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    int getNumParameters() override { return 130; }
    void setParameter (int index, float value) override { record ({ HostMessage::set, index, value }); }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    const juce::String getName() const override { return "Recording"; }

private:
    void record (HostMessage message)
    {
        messages.push_back (message);
        threads.push_back (std::this_thread::get_id());
    }

    // Left empty because setParameter already logs the value; recording here too would log a
    // host-notifying change twice.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        record ({ HostMessage::begin, index });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        record ({ HostMessage::end, index });
    }
};

} // namespace Quenwick::test

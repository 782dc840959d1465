/*
 * Turns the callbacks of a MidiControl into plain values that tests can compare and print. The
 * recording listener appends one notification per callback, and the free functions build the
 * expected values in the same form. A further helper copies a controller's entries into a vector,
 * so that whole lists can be compared at once.
 */
#pragma once

#include "midi/MidiControl.h"

#include <ostream>
#include <vector>

namespace Quenwick::test
{

struct MidiNotification
{
    // The order must match the names array in the stream operator, which is indexed by this value.
    enum Kind { changed, removed, cleared, rejected };

    Kind kind;
    int controller = 0;
    int parameter = 0;
    // Only a changed notification carries a range. The other kinds leave both limits at 0, so that
    // expected and recorded values compare equal.
    float minimum = 0.0f;
    float maximum = 0.0f;

    // Floats are compared exactly, so an expected limit must be the very value that was passed to
    // the table.
    bool operator== (const MidiNotification& o) const
    {
        return kind == o.kind && controller == o.controller && parameter == o.parameter
            && minimum == o.minimum && maximum == o.maximum;
    }

    // GoogleTest finds this operator through the argument's type and uses it to print readable
    // values when a comparison fails.
    friend std::ostream& operator<< (std::ostream& out, const MidiNotification& n)
    {
        static const char* const names[] { "changed", "removed", "cleared", "rejected" };
        return out << names[n.kind] << " CC" << n.controller << " p" << n.parameter
                   << " [" << n.minimum << ", " << n.maximum << "]";
    }
};

/** Records the notifications of a MidiControl in arrival order. */
struct RecordingMidiListener final : MidiControl::Listener
{
    // Appended to without a lock, so read it on the thread that delivers the callbacks or after
    // that thread has finished.
    std::vector<MidiNotification> notifications;

    void mappingChanged (int controller, int parameter, float minimum, float maximum) override
    {
        notifications.push_back ({ MidiNotification::changed, controller, parameter, minimum, maximum });
    }

    void mappingRemoved (int controller, int parameter) override
    {
        notifications.push_back ({ MidiNotification::removed, controller, parameter });
    }

    void mappingsCleared() override
    {
        // Controller and parameter stay 0 here because the callback names neither.
        notifications.push_back ({ MidiNotification::cleared });
    }

    void mappingRejected (int controller, int parameter) override
    {
        notifications.push_back ({ MidiNotification::rejected, controller, parameter });
    }
};

inline MidiNotification changed (int controller, int parameter, float minimum, float maximum)
{
    return { MidiNotification::changed, controller, parameter, minimum, maximum };
}

inline MidiNotification removed (int controller, int parameter)
{
    return { MidiNotification::removed, controller, parameter };
}

inline MidiNotification rejected (int controller, int parameter)
{
    return { MidiNotification::rejected, controller, parameter };
}

using MappingEntries = std::vector<MidiMapping>;

/** The entries of one controller as a comparable list. */
inline MappingEntries entriesOf (const MidiControl::Mappings& mappings)
{
    // Copies the entries in list order, so the comparison also checks their order.
    return { mappings.begin(), mappings.end() };
}

} // namespace Quenwick::test

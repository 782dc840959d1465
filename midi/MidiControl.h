#pragma once

#include "midi/MidiControllers.h"
#include "midi/MidiMappings.h"
#include "parlo/CallQueue.h"
#include "parlo/Listeners.h"
#include "parlo/ReaderWriterLock.h"

#include <array>
#include <vector>

namespace Quenwick
{

/** The table that lets MIDI controllers drive parameters: for each of the
    131 controller numbers up to five assignments, in the order they were
    added.

    The table lives on one call queue: a change runs at once on that
    queue's thread and is queued there from any other thread. Queries may
    come from any thread; a read-write lock keeps each query and each change
    atomic. Listeners hear of every change later, on their own queues.
    Controller numbers outside 0..130 are ignored by every operation. */
class MidiControl
{
public:
    using Mapping = MidiMapping;
    using Mappings = MidiMappings;

    class Listener
    {
    public:
        /** An entry was added, or its range changed. */
        virtual void mappingChanged (int /*controller*/, int /*parameter*/, float /*minimum*/, float /*maximum*/) {}
        virtual void mappingRemoved (int /*controller*/, int /*parameter*/) {}
        virtual void mappingsCleared() {}
        /** The entry was not added: the controller already drives five parameters. */
        virtual void mappingRejected (int /*controller*/, int /*parameter*/) {}
        virtual ~Listener() = default;
    };

    explicit MidiControl (parlo::CallQueue& owningQueue);
    ~MidiControl();

    MidiControl (const MidiControl&) = delete;
    MidiControl& operator= (const MidiControl&) = delete;

    /** Sets the range of the controller's entry for parameter, or appends
        one; a sixth entry is refused with mappingRejected. */
    void setMapping (int controller, int parameter, float minimum, float maximum);

    /** Removes the entry; nothing is notified when there is none. */
    void removeMapping (int controller, int parameter);

    /** Replace one bound of an existing entry; nothing happens without one. */
    void setMappingMinimum (int controller, int parameter, float value);
    void setMappingMaximum (int controller, int parameter, float value);

    /** Empties every controller's list. */
    void clearMappings();

    /** A copy of the controller's entries; empty outside 0..130. Does not
        allocate, so the audio thread may call it. */
    Mappings getMappings (int controller) const;

    /** The controllers holding an entry for parameter, ascending. */
    std::vector<int> getControllersForParameter (int parameter) const;

    /** Registers the listener with the queue of its own thread and reports
        every existing entry to it as mappingChanged, controller by
        controller ascending and in list order: before this returns when
        listenerQueue is the table's queue, otherwise queued to it alone,
        ahead of any later change. */
    void addListener (Listener* listener, parlo::CallQueue& listenerQueue);
    void removeListener (Listener* listener);

    /** "Mod wheel" for CC 1, "CC n" for the other control changes, "Pitch
        bend", "Aftertouch", "Channel pressure"; empty outside 0..130. */
    static juce::String getControllerName (int controller);

private:
    using Table = std::array<Mappings, kNumControllers>;

    /** Runs the member at once on the queue's thread, otherwise queues it
        there with copies of the arguments. */
    template <class Member, class... Args>
    void runOnQueue (Member member, Args... args)
    {
        if (callQueue.isAssociatedWithCurrentThread())
            (this->*member) (args...);
        else
            callQueue.call (member, this, args...);
    }

    // On the queue's thread: change the table under the write lock and
    // queue the notification while still holding it, so that a listener
    // being added sees either the old table and the notification, or the
    // new table alone.
    void doSetMapping (int controller, int parameter, float minimum, float maximum);
    void doRemoveMapping (int controller, int parameter);
    void doSetMappingBound (int controller, int parameter, float MidiMapping::* bound, float value);
    void doClearMappings();

    parlo::CallQueue& callQueue;
    Table mappings;
    parlo::ReaderWriterLock lock;
    parlo::Listeners<Listener> listeners;
};

} // namespace Quenwick

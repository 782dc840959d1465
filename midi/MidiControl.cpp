/*
 * Keeps the assignments of parameters to controllers, changes them on one queue's thread and tells
 * listeners about it. A public change to one controller checks its number, then goes through
 * runOnQueue to a private member that edits the table under the write lock and queues the
 * notification before letting go. Queries take the read lock and hand out copies, so a caller gets
 * no reference into the table. A new listener is registered and the existing entries are read
 * under one read lock, which keeps its view in step with later changes.
 */
#include "midi/MidiControl.h"

#include <algorithm>

namespace Quenwick
{
namespace
{

/** Calls function (controller, entry) for every entry, controller by
    controller ascending and in list order. */
template <class Table, class Function>
void forEachEntry (const Table& table, Function&& function)
{
    for (int controller = 0; controller < kNumControllers; ++controller)
        for (const auto& entry : table[static_cast<std::size_t> (controller)])
            function (controller, entry);
}

} // namespace

using ScopedRead = parlo::ReaderWriterLock::ScopedRead;
using ScopedWrite = parlo::ReaderWriterLock::ScopedWrite;

MidiControl::MidiControl (parlo::CallQueue& owningQueue)
    : callQueue (owningQueue)
{
}

MidiControl::~MidiControl() = default;

void MidiControl::setMapping (int controller, int parameter, float minimum, float maximum)
{
    // The range check has to come here, since the member that does the work indexes the array
    // unchecked: 131 would land one past its end.
    if (isControllerNumber (controller))
        runOnQueue (&MidiControl::doSetMapping, controller, parameter, minimum, maximum);
}

void MidiControl::removeMapping (int controller, int parameter)
{
    if (isControllerNumber (controller))
        runOnQueue (&MidiControl::doRemoveMapping, controller, parameter);
}

void MidiControl::setMappingMinimum (int controller, int parameter, float value)
{
    // The pointer to member picks the bound, so minimum and maximum share one implementation.
    if (isControllerNumber (controller))
        runOnQueue (&MidiControl::doSetMappingBound, controller, parameter, &MidiMapping::minimum, value);
}

void MidiControl::setMappingMaximum (int controller, int parameter, float value)
{
    if (isControllerNumber (controller))
        runOnQueue (&MidiControl::doSetMappingBound, controller, parameter, &MidiMapping::maximum, value);
}

void MidiControl::clearMappings()
{
    runOnQueue (&MidiControl::doClearMappings);
}

void MidiControl::doSetMapping (int controller, int parameter, float minimum, float maximum)
{
    const ScopedWrite write (lock);
    auto& list = mappings[static_cast<std::size_t> (controller)];

    // Looking first keeps a parameter to one entry per list, and lets a full list still take a new
    // range for one of its five; only a sixth parameter reaches the refusal.
    if (auto* entry = list.find (parameter))
    {
        entry->minimum = minimum;
        entry->maximum = maximum;
    }
    else if (! list.add ({ parameter, minimum, maximum }))
    {
        listeners.queue (&Listener::mappingRejected, controller, parameter);
        return;
    }

    listeners.queue (&Listener::mappingChanged, controller, parameter, minimum, maximum);
}

void MidiControl::doRemoveMapping (int controller, int parameter)
{
    const ScopedWrite write (lock);

    if (mappings[static_cast<std::size_t> (controller)].remove (parameter))
        listeners.queue (&Listener::mappingRemoved, controller, parameter);
}

void MidiControl::doSetMappingBound (int controller, int parameter, float MidiMapping::* bound, float value)
{
    const ScopedWrite write (lock);

    if (auto* entry = mappings[static_cast<std::size_t> (controller)].find (parameter))
    {
        entry->*bound = value;
        // Both bounds go out although one changed: moving the maximum of 0.2..0.8 to 0.5 reports
        // 0.2 and 0.5.
        listeners.queue (&Listener::mappingChanged, controller, parameter, entry->minimum, entry->maximum);
    }
}

void MidiControl::doClearMappings()
{
    const ScopedWrite write (lock);

    for (auto& list : mappings)
        list.clear();

    // One notification stands for the whole table, and it goes out even when every list was
    // already empty.
    listeners.queue (&Listener::mappingsCleared);
}

MidiControl::Mappings MidiControl::getMappings (int controller) const
{
    if (! isControllerNumber (controller))
        return {};

    const ScopedRead read (lock);
    // The returned copy is made before the lock is released at the end of the scope.
    return mappings[static_cast<std::size_t> (controller)];
}

std::vector<int> MidiControl::getControllersForParameter (int parameter) const
{
    std::vector<int> controllers;
    const ScopedRead read (lock);

    for (int controller = 0; controller < kNumControllers; ++controller)
    {
        auto& list = mappings[static_cast<std::size_t> (controller)];

        if (std::any_of (list.begin(), list.end(), [parameter] (const Mapping& m) { return m.parameter == parameter; }))
            controllers.push_back (controller);
    }

    return controllers;
}

void MidiControl::addListener (Listener* listener, parlo::CallQueue& listenerQueue)
{
    Table snapshot;

    {
        // A read lock is enough because the table itself stays unchanged; it holds off writers, so
        // no change can slip in between registering and reading the entries.
        const ScopedRead read (lock);
        listeners.add (listener, listenerQueue);

        if (&listenerQueue != &callQueue)
        {
            // Queued while the lock is held, so a later change, which needs the write lock, queues
            // its notification behind these.
            forEachEntry (mappings, [&] (int controller, const Mapping& m)
            {
                listeners.queue1 (listener, &Listener::mappingChanged, controller, m.parameter, m.minimum, m.maximum);
            });

            return;
        }

        snapshot = mappings;
    }

    // The listener lives on the table's own thread, where no change can
    // run meanwhile; calling it outside the lock lets it query the table.
    forEachEntry (snapshot, [listener] (int controller, const Mapping& m)
    {
        listener->mappingChanged (controller, m.parameter, m.minimum, m.maximum);
    });
}

void MidiControl::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::String MidiControl::getControllerName (int controller)
{
    switch (controller)
    {
        case kModWheelController:        return "Mod wheel";
        case kPitchBendController:       return "Pitch bend";
        case kAftertouchController:      return "Aftertouch";
        case kChannelPressureController: return "Channel pressure";
        default: break;
    }

    // Numbers 128 to 130 have returned above, so what is left in range are control changes, such
    // as 7 giving "CC 7".
    return isControllerNumber (controller) ? "CC " + juce::String (controller) : juce::String();
}

} // namespace Quenwick

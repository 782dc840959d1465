#pragma once

#include "parlo/CallQueue.h"
#include "parlo/FifoFreeStoreWithoutTLS.h"
#include "parlo/GlobalFifoFreeStore.h"
#include "parlo/ReaderWriterLock.h"
#include "parlo/RefCountedObject.h"

namespace parlo
{

/** The untyped core of Listeners: listener pointers grouped by the call
    queue they registered with (one Group per queue, in order of creation),
    and the work items that carry a notification to each group's thread.

    add() stamps each entry with the current timestamp and then increments
    it; a notification carries the timestamp at which it was issued and
    reaches only entries stamped earlier. */
class ListenersBase
{
public:
    struct ListenersStructureTag {};

    ListenersBase();

    /** Drops every registration; notifications still queued reach nobody. */
    ~ListenersBase();

    ListenersBase (const ListenersBase&) = delete;
    ListenersBase& operator= (const ListenersBase&) = delete;

    /** Number of groups (distinct queues among the registered listeners). */
    int getGroupCount() const;

protected:
    /** A notification: a bound call awaiting the listener to run on. Shared
        by the work items of all groups; made in the call pool. */
    class Call : public RefCountedObject
    {
    public:
        virtual void invoke (void* listener) = 0;

    private:
        void lastReferenceReleased() override;
    };

    template <class CallClass, class... Args>
    Call* createCall (Args&&... args)
    {
        return callPool->getStore().create<CallClass> (std::forward<Args> (args)...);
    }

    void add (void* listener, CallQueue& queue);
    void remove (void* listener);

    /** Queues the call to every group; a group whose queue is associated
        with the calling thread (and not being synchronized) is processed
        before this returns. */
    void callAll (Call* call);

    /** Queues the call to every group, never processing a queue. */
    void queueAll (Call* call);

    /** Queues the call to listener alone, never processing its queue. */
    void queueOne (void* listener, Call* call);

private:
    class Group;
    class NotificationWork;
    class GroupWork;
    class GroupWork1;
    class CallWork;

    void issue (Call* call, bool processAssociatedQueues);

    mutable ReaderWriterLock groupLock;
    Group* firstGroup = nullptr;
    unsigned int timestamp = 0;

    SharedObjectPtr<GlobalFifoFreeStore<ListenersStructureTag>> structurePool;
    SharedObjectPtr<GlobalFifoFreeStore<ListenersBase>> callPool;
};

} // namespace parlo

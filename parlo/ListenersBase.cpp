/*
 * Delivers notifications to listeners on the threads of their own queues, in two stages. issue()
 * puts one GroupWork per group into that group's queue; on the queue's thread it expands into one
 * CallWork per eligible entry, which looks the listener up again before invoking it. Work items
 * hold references to group and call, so both can outlive a removal or the ListenersBase itself.
 * groupLock guards the group list and the timestamp, each group's own lock its entries; where both
 * are needed, groupLock is taken first.
 */
#include "parlo/ListenersBase.h"

#include "parlo/Backoff.h"

#include <array>

namespace parlo
{

//==============================================================================
/** The listeners registered with one call queue. Reference counted: the
    group list holds it, and so does every work item queued for it. */
class ListenersBase::Group final : public RefCountedObject
{
public:
    Group (CallQueue& q, FifoFreeStoreWithoutTLS& entryStore) noexcept
        : queue (q), entries (entryStore)
    {
    }

    ~Group() override
    {
        clear();
    }

    CallQueue& getQueue() const noexcept { return queue; }

    // Appends at the end, which makes entry order the order of registration. Duplicates are not
    // looked for: a listener added twice gets two entries.
    void add (void* listener, unsigned int stamp)
    {
        const ReaderWriterLock::ScopedWrite write (lock);

        auto* entry = entries.create<Entry> (Entry { listener, stamp, nullptr });
        Entry** end = &firstEntry;

        while (*end != nullptr)
            end = &(*end)->next;

        *end = entry;
        ++entryCount;
    }

    // Takes out the first entry for listener and reports whether there was one. link addresses the
    // pointer that leads to the entry, so the head needs no special case.
    bool remove (void* listener)
    {
        const ReaderWriterLock::ScopedWrite write (lock);

        for (Entry** link = &firstEntry; *link != nullptr; link = &(*link)->next)
        {
            if ((*link)->listener == listener)
            {
                auto* entry = *link;
                *link = entry->next;
                --entryCount;
                FifoFreeStoreWithoutTLS::destroy (entry);
                return true;
            }
        }

        return false;
    }

    void clear()
    {
        const ReaderWriterLock::ScopedWrite write (lock);

        while (auto* entry = firstEntry)
        {
            firstEntry = entry->next;
            FifoFreeStoreWithoutTLS::destroy (entry);
        }

        entryCount = 0;
    }

    bool isEmpty() const
    {
        const ReaderWriterLock::ScopedRead read (lock);
        return entryCount == 0;
    }

    bool contains (void* listener) const
    {
        const ReaderWriterLock::ScopedRead read (lock);
        return find (listener, ~0u) != nullptr;
    }

    // Runs on this group's queue thread, inside a synchronize of that queue:
    // the CallWork items run right after the calling GroupWork, in entry order.
    void dispatch (Call* call, unsigned int stamp, void* onlyListener);

    // Runs the call on listener if it is still registered from before stamp.
    // While it runs, remove() of that listener on another thread waits.
    void deliver (Call* call, void* listener, unsigned int stamp)
    {
        {
            const ReaderWriterLock::ScopedRead read (lock);

            // The listener may have gone since dispatch() queued this item, for instance when the
            // notification of the entry before it removed it.
            if (find (listener, stamp) == nullptr)
                return;

            // Set while the read lock is still held: a remove() on another thread, which needs the
            // write lock, either comes first and makes find() fail or comes later and sees this
            // value.
            dispatching.store (listener);
        }

        // Clears the field on every way out, including an exception from the listener; otherwise
        // remove() would go on waiting.
        struct ClearDispatching
        {
            std::atomic<void*>& field;
            ~ClearDispatching() { field.store (nullptr); }
        } clearDispatching { dispatching };

        call->invoke (listener);
    }

    void waitWhileDispatching (void* listener) const noexcept
    {
        // A listener that removes itself from inside its own notification
        // runs on this queue's thread and must not wait for itself.
        if (queue.isAssociatedWithCurrentThread())
            return;

        Backoff backoff;

        // remove() has already unlinked the entry at this point, so a later item for it fails in
        // find() and does not set the field again.
        while (dispatching.load() == listener)
            backoff.pause();
    }

    // Guarded by the owner's groupLock while the group is in the list, not by this group's lock.
    Group* nextGroup = nullptr;

private:
    struct Entry
    {
        void* listener;
        unsigned int stamp;
        Entry* next;
    };

    const Entry* find (void* listener, unsigned int beforeStamp) const noexcept
    {
        for (auto* entry = firstEntry; entry != nullptr; entry = entry->next)
            if (entry->listener == listener)
                return entry->stamp < beforeStamp ? entry : nullptr;

        return nullptr;
    }

    void lastReferenceReleased() override
    {
        FifoFreeStoreWithoutTLS::destroy (this);
    }

    CallQueue& queue;
    FifoFreeStoreWithoutTLS& entries;
    Entry* firstEntry = nullptr;
    int entryCount = 0;
    ReaderWriterLock lock;
    std::atomic<void*> dispatching { nullptr };
};

//==============================================================================
/** A notification on its way through a group's queue: the group, the call,
    the timestamp at which it was issued, and the one listener it is meant
    for (nullptr: every entry). */
class ListenersBase::NotificationWork : public CallQueue::Work
{
protected:
    NotificationWork (Group* g, Call* c, unsigned int s, void* l) noexcept
        : group (g), call (c), stamp (s), listener (l)
    {
    }

    SharedObjectPtr<Group> group;
    SharedObjectPtr<Call> call;
    unsigned int stamp;
    // Only compared with entries until deliver() has found it registered, as the object may be
    // destroyed by then.
    void* listener;
};

/** Carries a notification to every entry of a group. */
class ListenersBase::GroupWork : public NotificationWork
{
public:
    GroupWork (Group* g, Call* c, unsigned int s, void* only = nullptr) noexcept
        : NotificationWork (g, c, s, only)
    {
    }

    void run() override
    {
        group->dispatch (call.get(), stamp, listener);
    }
};

/** Carries a notification to one listener of a group. */
class ListenersBase::GroupWork1 final : public GroupWork
{
public:
    GroupWork1 (Group* g, Call* c, unsigned int s, void* only) noexcept
        : GroupWork (g, c, s, only)
    {
    }
};

/** Runs a notification on one listener. */
class ListenersBase::CallWork final : public NotificationWork
{
public:
    CallWork (Group* g, Call* c, unsigned int s, void* l) noexcept
        : NotificationWork (g, c, s, l)
    {
    }

    void run() override
    {
        group->deliver (call.get(), listener, stamp);
    }
};

void ListenersBase::Group::dispatch (Call* call, unsigned int stamp, void* onlyListener)
{
    const ReaderWriterLock::ScopedRead read (lock);

    // The entries are read here, not when the notification was issued, so the stamp test has to
    // leave out listeners added in between.
    for (auto* entry = firstEntry; entry != nullptr; entry = entry->next)
        if (entry->stamp < stamp && (onlyListener == nullptr || entry->listener == onlyListener))
            queue.callWork<CallWork> (this, call, stamp, entry->listener);
}

//==============================================================================
void ListenersBase::Call::lastReferenceReleased()
{
    FifoFreeStoreWithoutTLS::destroy (this);
}

ListenersBase::ListenersBase()
    : structurePool (GlobalFifoFreeStore<ListenersStructureTag>::getInstance()),
      callPool (GlobalFifoFreeStore<ListenersBase>::getInstance())
{
}

// Detaches the list under the lock, then empties each group before dropping the list's reference,
// so work items that keep a group alive find no entries in it.
ListenersBase::~ListenersBase()
{
    Group* groups = nullptr;

    {
        const ReaderWriterLock::ScopedWrite write (groupLock);
        groups = std::exchange (firstGroup, nullptr);
    }

    while (auto* group = groups)
    {
        groups = group->nextGroup;
        group->clear();
        group->decReferenceCount();
    }
}

int ListenersBase::getGroupCount() const
{
    const ReaderWriterLock::ScopedRead read (groupLock);

    int count = 0;

    for (auto* group = firstGroup; group != nullptr; group = group->nextGroup)
        ++count;

    return count;
}

void ListenersBase::add (void* listener, CallQueue& queue)
{
    const ReaderWriterLock::ScopedWrite write (groupLock);

    Group** end = &firstGroup;

    while (*end != nullptr && &(*end)->getQueue() != &queue)
        end = &(*end)->nextGroup;

    if (*end == nullptr)
    {
        *end = structurePool->getStore().create<Group> (queue, structurePool->getStore());
        (*end)->incReferenceCount();
    }

    (*end)->add (listener, timestamp);
    // With timestamp 5 the new entry gets 5 and the counter becomes 6: a notification issued just
    // before carries 5 and fails 5 < 5, one issued next carries 6 and passes.
    ++timestamp;
}

void ListenersBase::remove (void* listener)
{
    SharedObjectPtr<Group> holder;

    {
        const ReaderWriterLock::ScopedWrite write (groupLock);

        for (Group** link = &firstGroup; *link != nullptr; link = &(*link)->nextGroup)
        {
            auto* group = *link;

            if (group->remove (listener))
            {
                holder = group;

                if (group->isEmpty())
                {
                    *link = group->nextGroup;
                    group->nextGroup = nullptr;
                    group->decReferenceCount();
                }

                break;
            }
        }
    }

    // Waits only after groupLock is released, because the running notification may itself call
    // add() or remove(), which need that lock. holder keeps the group alive meanwhile.
    if (holder)
        holder->waitWhileDispatching (listener);
}

void ListenersBase::callAll (Call* call)
{
    issue (call, true);
}

void ListenersBase::queueAll (Call* call)
{
    issue (call, false);
}

void ListenersBase::issue (Call* call, bool processAssociatedQueues)
{
    // Holds the call while it is handed out; with no groups at all, leaving this method releases
    // it.
    const SharedObjectPtr<Call> holder (call);

    // Queues to process at once are processed after the group lock is
    // released, so that listeners run synchronously may add and remove.
    constexpr std::size_t maximumDeferred = 8;
    // References, not plain pointers: a listener run for one group may remove the last entry of
    // another, and that group must survive until its turn.
    std::array<SharedObjectPtr<Group>, maximumDeferred> toProcess;
    std::size_t deferred = 0;

    {
        const ReaderWriterLock::ScopedRead read (groupLock);

        for (auto* group = firstGroup; group != nullptr; group = group->nextGroup)
        {
            auto& queue = group->getQueue();
            // Queued even if the group is processed at once, which keeps it behind notifications
            // issued earlier and still waiting. The read lock holds off add(), so all groups get
            // the same timestamp.
            queue.queueWork<GroupWork> (group, call, timestamp);

            if (processAssociatedQueues && queue.isAssociatedWithCurrentThread())
            {
                if (deferred < maximumDeferred)
                    toProcess[deferred++] = group;
                else
                    queue.processIfAssociated();
            }
        }
    }

    for (std::size_t i = 0; i < deferred; ++i)
        toProcess[i]->getQueue().processIfAssociated();
}

void ListenersBase::queueOne (void* listener, Call* call)
{
    const SharedObjectPtr<Call> holder (call);
    const ReaderWriterLock::ScopedRead read (groupLock);

    // Stops at the first group that has the listener; if it is not registered, nothing is queued
    // and holder lets the call go.
    for (auto* group = firstGroup; group != nullptr; group = group->nextGroup)
    {
        if (group->contains (listener))
        {
            group->getQueue().queueWork<GroupWork1> (group, call, timestamp, listener);
            return;
        }
    }
}

} // namespace parlo

#pragma once

#include "parlo/ListenersBase.h"

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace parlo
{

/** A thread-aware observer list: each listener registers together with the
    call queue of its own thread and is notified only there, in the order
    the notifications were issued.

    add, remove, call, queue and queue1 may be used from any thread. A
    listener must be removed before it is destroyed; once remove() has
    returned, it receives nothing more, not even notifications issued
    earlier and still queued. Issuing a notification takes its memory from
    lock-free pools, never from the system heap in steady state. */
template <class ListenerClass>
class Listeners : public ListenersBase
{
public:
    /** The listener receives notifications issued from now on, on queue. */
    void add (ListenerClass* listener, CallQueue& queue)
    {
        ListenersBase::add (listener, queue);
    }

    void remove (ListenerClass* listener)
    {
        ListenersBase::remove (listener);
    }

    /** Notifies every listener with (listener->*member) (copies of args).
        Listeners whose queue is associated with the calling thread, and not
        being synchronized, have been notified when this returns. */
    template <class Member, class... Args>
    void call (Member member, Args&&... args)
    {
        callAll (makeCall (member, std::forward<Args> (args)...));
    }

    /** Like call(), but every listener is notified later, when its queue is
        synchronized. */
    template <class Member, class... Args>
    void queue (Member member, Args&&... args)
    {
        queueAll (makeCall (member, std::forward<Args> (args)...));
    }

    /** Notifies one registered listener, later, on its own queue. */
    template <class Member, class... Args>
    void queue1 (ListenerClass* listener, Member member, Args&&... args)
    {
        queueOne (listener, makeCall (member, std::forward<Args> (args)...));
    }

private:
    template <class Member, class... Stored>
    class CallType final : public Call
    {
    public:
        template <class... Args>
        explicit CallType (Member m, Args&&... args)
            : member (m), arguments (std::forward<Args> (args)...)
        {
        }

        void invoke (void* listener) override
        {
            std::apply ([this, listener] (auto&... a)
                        { std::invoke (member, static_cast<ListenerClass*> (listener), a...); },
                        arguments);
        }

    private:
        Member member;
        std::tuple<Stored...> arguments;
    };

    template <class Member, class... Args>
    Call* makeCall (Member member, Args&&... args)
    {
        return createCall<CallType<Member, std::decay_t<Args>...>> (member, std::forward<Args> (args)...);
    }
};

} // namespace parlo

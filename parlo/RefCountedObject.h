#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

namespace parlo
{

/** An object with an intrusive, thread-safe reference count. When the last
    reference goes, lastReferenceReleased() decides what happens to it: by
    default it is deleted. */
class RefCountedObject
{
public:
    RefCountedObject() = default;
    RefCountedObject (const RefCountedObject&) = delete;
    RefCountedObject& operator= (const RefCountedObject&) = delete;

    void incReferenceCount() noexcept
    {
        referenceCount.fetch_add (1, std::memory_order_relaxed);
    }

    /** Adds a reference unless the count has already dropped to zero (the
        object is on its way out); returns whether it did. */
    bool incReferenceCountIfAlive() noexcept
    {
        auto count = referenceCount.load (std::memory_order_relaxed);

        while (count > 0)
            if (referenceCount.compare_exchange_weak (count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;

        return false;
    }

    void decReferenceCount()
    {
        if (referenceCount.fetch_sub (1, std::memory_order_acq_rel) == 1)
            lastReferenceReleased();
    }

    int getReferenceCount() const noexcept
    {
        return referenceCount.load (std::memory_order_relaxed);
    }

protected:
    virtual ~RefCountedObject() = default;

    virtual void lastReferenceReleased()
    {
        delete this;
    }

private:
    std::atomic<int> referenceCount { 0 };
};

/** Holds one reference to a RefCountedObject. */
template <class Object>
class SharedObjectPtr
{
public:
    SharedObjectPtr() noexcept = default;

    SharedObjectPtr (Object* target) noexcept
        : object (target)
    {
        if (object != nullptr)
            object->incReferenceCount();
    }

    SharedObjectPtr (const SharedObjectPtr& other) noexcept
        : SharedObjectPtr (other.object)
    {
    }

    template <class Derived, typename = std::enable_if_t<std::is_convertible_v<Derived*, Object*>>>
    SharedObjectPtr (const SharedObjectPtr<Derived>& other) noexcept
        : SharedObjectPtr (other.get())
    {
    }

    SharedObjectPtr (SharedObjectPtr&& other) noexcept
        : object (std::exchange (other.object, nullptr))
    {
    }

    SharedObjectPtr& operator= (SharedObjectPtr other) noexcept
    {
        std::swap (object, other.object);
        return *this;
    }

    ~SharedObjectPtr()
    {
        reset();
    }

    /** Takes over a reference that the caller already added. */
    static SharedObjectPtr adopt (Object* target) noexcept
    {
        SharedObjectPtr pointer;
        pointer.object = target;
        return pointer;
    }

    void reset()
    {
        if (auto* old = std::exchange (object, nullptr))
            old->decReferenceCount();
    }

    Object* get() const noexcept         { return object; }
    Object* operator->() const noexcept  { return object; }
    Object& operator*() const noexcept   { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    Object* object = nullptr;
};

} // namespace parlo

/*
 * Erases the type of a callable: the constructor wraps it in a StoredCall built inside the
 * object's own buffer, and call points at that wrapper through the virtual interface Call.
 * Invoking, copying and destroying go through call, so none of them needs to know the stored type.
 * Between operations, storage holds exactly one live wrapper.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace parlo
{

template <typename Signature>
class Function;

/** A stored callable held in 128 bytes of inline storage, so that copying
    and invoking it never touches the heap. A default-constructed Function
    holds Function::None. */
template <typename Result, typename... Args>
class Function<Result (Args...)>
{
public:
    static constexpr std::size_t storageBytes = 128;

    /** The empty callable: does nothing and returns a value-initialised
        result (false for bool()). */
    struct None
    {
        Result operator() (Args...) const { return Result(); }
    };

    Function() noexcept
        : call (new (storage) StoredCall<None> (None()))
    {
    }

    // The enable_if keeps this template out of the way when a non-const Function is copied; it
    // would otherwise be a better match than the copy constructor.
    template <typename Callable,
              typename = std::enable_if_t<! std::is_same_v<std::decay_t<Callable>, Function>>>
    Function (Callable&& callable)
    {
        using Stored = StoredCall<std::decay_t<Callable>>;
        static_assert (sizeof (Stored) <= storageBytes, "the callable does not fit into a Function");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "the callable is over-aligned");
        call = new (storage) Stored (std::forward<Callable> (callable));
    }

    // copyInto returns the address of the copy in this storage; copying the pointer call itself
    // would leave it pointing into other.
    Function (const Function& other)
        : call (other.call->copyInto (storage))
    {
    }

    Function& operator= (const Function& other)
    {
        // Self-assignment must be skipped because the old callable is destroyed before the new one
        // is copied.
        if (this != &other)
        {
            call->~Call();

            try
            {
                call = other.call->copyInto (storage);
            }
            catch (...)
            {
                // call has to point at a live object even when the copy throws, since the
                // destructor will use it.
                call = new (storage) StoredCall<None> (None());
                throw;
            }
        }

        return *this;
    }

    ~Function()
    {
        call->~Call();
    }

    Result operator() (Args... args) const
    {
        return call->invoke (std::forward<Args> (args)...);
    }

private:
    class Call
    {
    public:
        virtual ~Call() = default;
        virtual Call* copyInto (void* otherStorage) const = 0;
        virtual Result invoke (Args... args) = 0;
    };

    template <typename Callable>
    class StoredCall final : public Call
    {
    public:
        template <typename Source>
        explicit StoredCall (Source&& source)
            : callable (std::forward<Source> (source))
        {
        }

        Call* copyInto (void* otherStorage) const override
        {
            return new (otherStorage) StoredCall (callable);
        }

        Result invoke (Args... args) override
        {
            // A Function returning void accepts a callable with a result and drops that result.
            if constexpr (std::is_void_v<Result>)
                std::invoke (callable, std::forward<Args> (args)...);
            else
                return std::invoke (callable, std::forward<Args> (args)...);
        }

    private:
        Callable callable;
    };

    alignas (std::max_align_t) unsigned char storage[storageBytes];
    Call* call;
};

} // namespace parlo

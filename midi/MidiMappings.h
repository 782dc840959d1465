#pragma once

#include <array>

namespace Quenwick
{

/** One assignment of a controller: its 0..1 position is mapped linearly
    onto [minimum, maximum] of the parameter; maximum may lie below minimum. */
struct MidiMapping
{
    int parameter = -1;
    float minimum = 0.0f;
    float maximum = 0.0f;

    /** minimum + (maximum - minimum) * position */
    float valueAt (float position) const noexcept { return minimum + (maximum - minimum) * position; }

    bool operator== (const MidiMapping& other) const noexcept
    {
        return parameter == other.parameter && minimum == other.minimum && maximum == other.maximum;
    }
};

/** The assignments of one controller, in the order they were added, each
    parameter at most once. A value of fixed capacity: copying one on the
    audio thread never allocates. */
class MidiMappings
{
public:
    static constexpr int capacity = 5;

    int size() const noexcept                            { return count; }
    bool isEmpty() const noexcept                        { return count == 0; }
    bool isFull() const noexcept                         { return count == capacity; }
    const MidiMapping& operator[] (int i) const noexcept { return entries[static_cast<std::size_t> (i)]; }
    const MidiMapping* begin() const noexcept            { return entries.data(); }
    const MidiMapping* end() const noexcept              { return entries.data() + count; }

    /** The entry of parameter, or nullptr. */
    MidiMapping* find (int parameter) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (entries[static_cast<std::size_t> (i)].parameter == parameter)
                return &entries[static_cast<std::size_t> (i)];

        return nullptr;
    }

    /** Appends the entry; false, and nothing changes, when the list is full. */
    bool add (const MidiMapping& mapping) noexcept
    {
        if (isFull())
            return false;

        entries[static_cast<std::size_t> (count++)] = mapping;
        return true;
    }

    /** Removes the entry of parameter, keeping the order of the others;
        false when there is none. */
    bool remove (int parameter) noexcept
    {
        auto* entry = find (parameter);

        if (entry == nullptr)
            return false;

        for (auto* next = entry + 1; next != end(); ++next)
            *(next - 1) = *next;

        entries[static_cast<std::size_t> (--count)] = {};
        return true;
    }

    void clear() noexcept
    {
        entries = {};
        count = 0;
    }

private:
    std::array<MidiMapping, capacity> entries {};
    int count = 0;
};

} // namespace Quenwick

#pragma once

namespace Quenwick
{

/** Something that accepts a new normalised value. */
class MutableValue
{
public:
    virtual void setValue (float newValue) = 0;
    virtual ~MutableValue() = default;
};

} // namespace Quenwick

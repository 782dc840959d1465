#pragma once

namespace Quenwick
{

/** Read access to the current parameter values, for objects that depend on
    other parameters (a converter reads its group's tempo-sync switch).
    The audio processor implements it. */
class ParameterValueSource
{
public:
    virtual ~ParameterValueSource() = default;

    /** Current normalised value of parameter index; 0.0 for indices outside the table. */
    virtual float getParameterValue (int index) const = 0;
};

} // namespace Quenwick

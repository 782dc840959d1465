#pragma once

namespace Quenwick
{

/** Receives parameter changes, on the call queue it registered with. */
class ParameterListener
{
public:
    virtual void parameterChanged (int index, float value) = 0;
    virtual ~ParameterListener() = default;
};

} // namespace Quenwick

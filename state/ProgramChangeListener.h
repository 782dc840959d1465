#pragma once

namespace Quenwick
{

/** Told which program has become the current one. */
class ProgramChangeListener
{
public:
    virtual void programChanged (int index) = 0;
    virtual ~ProgramChangeListener() = default;
};

} // namespace Quenwick

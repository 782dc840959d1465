#pragma once

#include "parlo/CallQueue.h"

namespace parlo
{

/** A call queue serviced by whoever calls synchronize(), for example the
    audio thread at the start of every block. */
class ManualCallQueue final : public CallQueue
{
public:
    explicit ManualCallQueue (std::string name);
    ~ManualCallQueue() override;

private:
    void signal() override;
    void reset() override;
};

} // namespace parlo

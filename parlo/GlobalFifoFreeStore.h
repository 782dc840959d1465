#pragma once

#include "parlo/FifoFreeStoreWithoutTLS.h"
#include "parlo/RefCountedSingleton.h"

namespace parlo
{

/** A process-wide FifoFreeStoreWithoutTLS per Tag type, over the
    GlobalPagedFreeStore; it exists while anything holds it. */
template <class Tag>
class GlobalFifoFreeStore final : public RefCountedSingleton<GlobalFifoFreeStore<Tag>>
{
public:
    FifoFreeStoreWithoutTLS& getStore() noexcept { return store; }

private:
    friend class RefCountedSingleton<GlobalFifoFreeStore<Tag>>;
    GlobalFifoFreeStore() = default;

    FifoFreeStoreWithoutTLS store;
};

} // namespace parlo

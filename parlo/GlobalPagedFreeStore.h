#pragma once

#include "parlo/PagedFreeStore.h"
#include "parlo/RefCountedSingleton.h"

namespace parlo
{

/** The process-wide paged store (8192-byte pages, budget of 32768 pages),
    recycled once a second. It exists while anything holds it or any of its
    pages is in use. */
class GlobalPagedFreeStore final : public RefCountedSingleton<GlobalPagedFreeStore, PagedFreeStore>
{
private:
    friend class RefCountedSingleton<GlobalPagedFreeStore, PagedFreeStore>;
    GlobalPagedFreeStore() = default;
};

} // namespace parlo

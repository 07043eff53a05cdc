// Handing freed heap pages back to the system. glibc keeps them resident unless asked
// (musl's allocator returns them by itself). A catalog compile frees tens of megabytes
// in steps; a page kept resident after one step is counted again by the next step's new
// allocations, and whatever stays resident is paid by every worker process.
#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace nuvra {

inline void release_free_pages() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Empties a container and frees its storage, which `container = {}` keeps for a vector.
template <class Container>
void release_storage(Container& container) {
  Container().swap(container);
}

}  // namespace nuvra

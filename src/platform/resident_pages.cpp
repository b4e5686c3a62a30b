#include "platform/resident_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrove::platform {

void release_resident_pages(const void* data, std::size_t size)
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (data == nullptr || page == 0) return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Only the pages that lie wholly inside: the ones at the edges may hold
    // other data still in use.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + size) / page * page;
    if (end <= first) return;
#ifdef MADV_PAGEOUT
    // Reclaiming never discards contents, unlike MADV_DONTNEED, whatever
    // kind of memory this turns out to be. Refused by systems before Linux
    // 5.4, which keep the pages.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_PAGEOUT);
#endif
}

}  // namespace kestrove::platform

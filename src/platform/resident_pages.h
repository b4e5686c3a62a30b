// The process's resident memory of data it has read once and needs no more.
#pragma once

#include <cstddef>

namespace kestrove::platform {

// Asks the system to take the whole pages inside [data, data + size) out of
// the process's resident memory. Nothing is lost: clean pages mapped from a
// file are read from it again, others are paged out, when next touched.
// Meant for the executable's own read-only data, such as an embedded
// resource that has been unpacked. Does nothing where the system cannot.
void release_resident_pages(const void* data, std::size_t size);

}  // namespace kestrove::platform

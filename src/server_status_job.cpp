#include "server_status_job.h"

// Placeholder until the HTTP jobs land.
namespace kestrove {
void fetch_server_status(std::string, WeakWindow) {}
}  // namespace kestrove

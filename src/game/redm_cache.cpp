#include "game/redm_cache.h"

// Placeholder until the cache clean lands.
namespace kestrove {
void on_clean_redm_cache(const WeakWindow&) {}
}  // namespace kestrove

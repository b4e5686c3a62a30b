#include "fonts.h"

namespace kestrove {

// The font files join the resources with the look of the window.
std::expected<void, std::string> register_embedded_fonts() { return {}; }

}  // namespace kestrove

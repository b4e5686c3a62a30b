// The embedded fonts, registered from memory before the window is built.
#pragma once

#include <expected>
#include <string>

namespace kestrove {

std::expected<void, std::string> register_embedded_fonts();

}  // namespace kestrove

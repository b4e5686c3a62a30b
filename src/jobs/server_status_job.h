// The game-server status job: "N / M jogadores online" or "servidor offline".
#pragma once

#include <string>

#include "window/main_window.h"

namespace kestrove {

// Thread body; works on its own copy of serverAddress.
void fetch_server_status(std::string server_address, WeakWindow window);

}  // namespace kestrove

// The game-server status job: "N / M jogadores online" or "servidor offline".
#pragma once

#include <chrono>
#include <string>

#include "window/main_window.h"

namespace kestrove {

// Each wait of the status request.
inline constexpr std::chrono::seconds status_timeout{10};

// Thread body; works on its own copy of serverAddress.
void fetch_server_status(std::string server_address, WeakWindow window,
                         std::chrono::milliseconds timeout = status_timeout);

}  // namespace kestrove

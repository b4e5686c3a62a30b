// Handlers of the window callbacks that are not part of a bigger job.
#pragma once

#include <string>
#include <string_view>

#include "app/startup.h"
#include "records/config.h"
#include "window/main_window.h"

namespace kestrove {

// RedM's official web site, opened by the RedM-not-found dialog.
inline constexpr std::string_view redm_site_url = "https://redm.net/";

void open_redm_site();

// The "ts3server://" link to the voice server, the nickname percent-encoded.
std::string teamspeak_link(std::string_view host, std::string_view nickname);

void on_move_window(const WeakWindow& window, float dx, float dy);
void on_minimize_window(const WeakWindow& window);
void on_close();
void on_open_redm_download();
void on_install_voice_chat(const WeakWindow& window, const SharedConfig& config,
                           const ThreadStarter& start_thread = start_detached_thread);
void on_open_teamspeak(const WeakWindow& window, const SharedConfig& config);
void on_open_site(const SharedConfig& config);
void on_open_dash(const SharedConfig& config);

}  // namespace kestrove

// The handlers of the thirteen window callbacks. Each runs on the UI thread;
// the long ones set the window busy and start their worker, whose one result
// comes back through the UI bridge.
#pragma once

#include <string>
#include <string_view>

#include "jobs/thread_starter.h"
#include "records/config.h"
#include "update/self_update.h"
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

void on_play(const WeakWindow& window, const SharedConfig& config);
void on_save_redm_path(const WeakWindow& window, const std::string& typed);
void on_clean_redm_cache(const WeakWindow& window, const ThreadStarter& start_thread = start_detached_thread);

void on_install_update(const WeakWindow& window, const SharedPendingUpdate& pending,
                       const ThreadStarter& start_thread = start_detached_thread);
void on_dismiss_update(const WeakWindow& window);

}  // namespace kestrove

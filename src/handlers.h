// Handlers of the window callbacks that are not part of a bigger job.
#pragma once

#include "config.h"
#include "main_window.h"

namespace kestrove {

void on_move_window(const WeakWindow& window, float dx, float dy);
void on_minimize_window(const WeakWindow& window);
void on_close();
void on_open_redm_download();
void on_install_voice_chat(const WeakWindow& window, const SharedConfig& config);
void on_open_teamspeak(const WeakWindow& window, const SharedConfig& config);
void on_open_site(const SharedConfig& config);
void on_open_dash(const SharedConfig& config);

}  // namespace kestrove

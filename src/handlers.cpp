/*
 * Defines the eight handlers declared in handlers.h with empty bodies, so each call accepts its
 * arguments and returns with no effect.
 */
#include "handlers.h"

// Placeholder until the window handlers land.
namespace kestrove {
void on_move_window(const WeakWindow&, float, float) {}
void on_minimize_window(const WeakWindow&) {}
void on_close() {}
void on_open_redm_download() {}
void on_install_voice_chat(const WeakWindow&, const SharedConfig&) {}
void on_open_teamspeak(const WeakWindow&, const SharedConfig&) {}
void on_open_site(const SharedConfig&) {}
void on_open_dash(const SharedConfig&) {}
}  // namespace kestrove

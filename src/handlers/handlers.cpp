/*
 * Implements the short window handlers and the start of the voice chat install. Each handler that
 * needs the window first upgrades its weak reference and returns quietly when that fails. A window
 * move converts the drag distance to pixels with the surface's scale factor and adds it with
 * saturation. The TeamSpeak button builds a ts3server link with a percent-encoded nickname and
 * hands it to the shell. The install handler starts a busy worker whose result is posted back
 * through the UI bridge.
 */
#include "handlers/handlers.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "handlers/busy_worker.h"
#include "installer/voice_detection.h"
#include "installer/voice_install.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/process.h"
#include "text/ascii.h"
#include "window/ui_bridge.h"
#include "window/ui_loop.h"

namespace kestrove {
namespace {

// Truncates toward zero, saturating at the 32-bit range; not a number gives 0.
int saturating_int(double value)
{
    // NaN has no integer value, so it becomes 0; the bounds are checked before the cast because
    // converting an out-of-range double to int is undefined.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The sum is formed in 64 bits so it cannot overflow: INT_MAX + 5 becomes INT_MAX instead of
// wrapping.
int saturating_add(int a, int b) { return saturating_int(static_cast<double>(std::int64_t{a} + b)); }

// Everything but the unreserved characters of RFC 3986, byte by byte of the
// UTF-8 text, so that a blank, "&" or "#" in a computer name cannot change
// the link.
std::string percent_encode(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // Each byte becomes two upper-case hex digits: a blank gives %20, and the two bytes of
            // "é" give %C3%A9.
            out += hex_digits(byte, 2, HexCase::upper);
        }
    }
    return out;
}

}  // namespace

void open_redm_site() { platform::shell_open(redm_site_url); }

std::string teamspeak_link(std::string_view host, std::string_view nickname)
{
    return "ts3server://" + std::string(host) + "?nickname=" + percent_encode(nickname);
}

void on_move_window(const WeakWindow& window, float dx, float dy)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    WindowSurface& surface = strong->surface();
    const double scale = surface.scale_factor();
    const WindowPosition from = surface.position();
    // The drag distance is scaled before it is added: dx 10 at scale 1.5 moves the window 15
    // pixels, with any fraction truncated toward zero.
    surface.set_position({saturating_add(from.x, saturating_int(static_cast<double>(dx) * scale)),
                          saturating_add(from.y, saturating_int(static_cast<double>(dy) * scale))});
}

void on_minimize_window(const WeakWindow& window)
{
    if (const auto strong = window.upgrade()) strong->surface().minimize();
}

void on_close() { quit_event_loop(); }

void on_open_redm_download() { open_redm_site(); }

void on_install_voice_chat(const WeakWindow& window, const SharedConfig& config, const ThreadStarter& start_thread)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    // The lambda captures the config and the weak reference by copy, not the upgraded window.
    auto worker = [config, window] {
        post_voice_install_result(window, run_voice_chat_install(config, window_progress(window)));
    };
    // When the thread cannot start, the failure is delivered at once on this thread as the
    // install's own result, with the system's error appended.
    if (auto failed = start_busy_worker(*strong, true, "Preparando instalação do chat de voz...", start_thread, worker))
        deliver_voice_install_result(*strong, std::unexpected("Falha ao iniciar a instalação do chat de voz: " + *failed));
}

void on_open_teamspeak(const WeakWindow& window, const SharedConfig& config)
{
    const auto strong = window.upgrade();
    if (!strong) return;
    if (!detect_teamspeak().installed) {
        strong->set_status_text("Instale o chat de voz primeiro.");
        return;
    }
    // The nickname falls back to "Jogador" when COMPUTERNAME is unset.
    const std::string link = teamspeak_link(config->teamSpeakHost, platform::env_var("COMPUTERNAME").value_or("Jogador"));
    log_line("Abrindo TeamSpeak: " + link);
    platform::shell_open(link);
    strong->set_status_text("Abrindo TeamSpeak...");
}

void on_open_site(const SharedConfig& config) { platform::shell_open(config->siteUrl); }

void on_open_dash(const SharedConfig& config) { platform::shell_open(config->dashUrl); }

}  // namespace kestrove

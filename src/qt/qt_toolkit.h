// The UI toolkit behind the start-up: Qt Quick on the platform's windowing
// back end.
#pragma once

#include <future>
#include <memory>
#include <mutex>

#include "fonts.h"
#include "scene_start.h"
#include "app/startup.h"

namespace kestrove {

class QtToolkit final : public UiToolkit {
public:
    // Hands the fonts to the font database on a thread of its own while the
    // QML engine is made; tests hand in others. The default family is set
    // on the UI thread once it has returned.
    explicit QtToolkit(FontRegistration register_fonts = add_embedded_fonts)
        : register_fonts_(std::move(register_fonts)) {}

    std::expected<std::shared_ptr<MainWindow>, std::string> create_window(const FirstState& first_state = {}) override;
    std::expected<void, std::string> run(MainWindow& window) override;

    // Ready once the window that run shows has its first frame on screen,
    // or a second after the event loop started, for a window that is not
    // drawn (one that starts minimised).
    std::shared_future<void> first_frame_shown() const { return first_frame_->shown; }

private:
    struct FirstFrame {
        std::promise<void> drawn;
        std::shared_future<void> shown = drawn.get_future().share();
        std::once_flag once;
        void happened()
        {
            std::call_once(once, [this] { drawn.set_value(); });
        }
    };

    FontRegistration register_fonts_;
    std::shared_ptr<FirstFrame> first_frame_ = std::make_shared<FirstFrame>();
};

}  // namespace kestrove

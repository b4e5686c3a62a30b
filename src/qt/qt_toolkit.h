// The UI toolkit behind the start-up: Qt Quick on the platform's windowing
// back end.
#pragma once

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

private:
    FontRegistration register_fonts_;
};

}  // namespace kestrove

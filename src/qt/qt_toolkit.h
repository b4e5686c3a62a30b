// The UI toolkit behind the start-up: Qt Quick on the platform's windowing
// back end.
#pragma once

#include "startup.h"

namespace kestrove {

class QtToolkit final : public UiToolkit {
public:
    std::expected<std::shared_ptr<MainWindow>, std::string> create_window() override;
    std::expected<void, std::string> run(MainWindow& window) override;
};

}  // namespace kestrove

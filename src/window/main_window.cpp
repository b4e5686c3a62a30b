/*
 * Gives MainWindow a surface it can always use: a missing one is replaced by DetachedSurface,
 * which reports scale 1, remembers the last position set and ignores minimize.
 */
#include "window/main_window.h"

namespace kestrove {
namespace {

// Stands in for the native window until the toolkit attaches one.
class DetachedSurface final : public WindowSurface {
public:
    double scale_factor() const override { return 1.0; }
    WindowPosition position() const override { return position_; }
    void set_position(WindowPosition position) override { position_ = position; }
    void minimize() override {}

private:
    WindowPosition position_;
};

}  // namespace

MainWindow::MainWindow(std::unique_ptr<WindowSurface> surface) { set_surface(std::move(surface)); }

WindowSurface& MainWindow::surface() { return *surface_; }

void MainWindow::set_surface(std::unique_ptr<WindowSurface> surface)
{
    // A null argument, the constructor's default included, installs a fresh DetachedSurface, so
    // surface() can always dereference surface_.
    surface_ = surface ? std::move(surface) : std::make_unique<DetachedSurface>();
}

}  // namespace kestrove

// The launcher's side of the one window: its twenty public properties, its
// thirteen callbacks and the native window operations the handlers need.
// Plain C++ so that the logic and its tests never need Qt; the Qt Quick
// bridge mirrors these values into QML and fires the callbacks from there.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrove {

// One row of `news_items`, built from one news item.
struct NewsRow {
    std::string title;
    std::string date;
    std::string body;
    friend bool operator==(const NewsRow&, const NewsRow&) = default;
};

// The rows behind `news_items`. Every news delivery hands over new rows
// whole; the window's news list compares them with the rows it shows.
using NewsModel = std::shared_ptr<const std::vector<NewsRow>>;

// A callback slot with at most one handler. The handler is taken out while it
// runs, so a nested firing of the same callback does nothing.
template <class... Args>
class Callback {
public:
    using Handler = std::function<void(Args...)>;

    void set_handler(Handler handler) { handler_ = std::move(handler); }
    bool has_handler() const { return static_cast<bool>(handler_); }

    void fire(Args... args)
    {
        if (!handler_) return;
        Handler running = std::move(handler_);
        handler_ = nullptr;
        running(args...);
        handler_ = std::move(running);
    }

private:
    Handler handler_;
};

// Position of the native window's top-left corner in physical pixels.
struct WindowPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// The native window behind MainWindow, as the window system sees it.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    virtual double scale_factor() const = 0;
    virtual WindowPosition position() const = 0;
    virtual void set_position(WindowPosition position) = 0;
    virtual void minimize() = 0;
};

// type, name, default value
#define KESTROVE_WINDOW_PROPERTIES(X)               \
    X(bool, busy, false)                            \
    X(std::string, app_version, "")                 \
    X(NewsModel, news_items, nullptr)               \
    X(std::string, news_status, "")                 \
    X(float, progress, 0.0f)                        \
    X(bool, progress_visible, false)                \
    X(bool, redm_missing, false)                    \
    X(bool, server_online, false)                   \
    X(std::string, server_status, "")               \
    X(std::string, stat_play_time, "0")             \
    X(std::string, stat_stories, "0")               \
    X(std::string, stat_missions, "0")              \
    X(std::string, stat_money_spent, "0")           \
    X(bool, stats_loaded, false)                    \
    X(std::string, status_text, "")                 \
    X(bool, update_available, false)                \
    X(std::string, latest_version, "")              \
    X(std::string, player_name, "PARCEIRO")         \
    X(bool, voice_installed, false)                 \
    X(std::string, voice_status, "verificando...")

enum class Property {
#define KESTROVE_PROPERTY_ENUM(type, name, initial) name,
    KESTROVE_WINDOW_PROPERTIES(KESTROVE_PROPERTY_ENUM)
#undef KESTROVE_PROPERTY_ENUM
};

class MainWindow {
public:
    using ChangeListener = std::function<void(Property)>;

    explicit MainWindow(std::unique_ptr<WindowSurface> surface = nullptr);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // A setter that writes the value already held changes nothing and tells
    // nobody; any other write is reported to the change listener.
#define KESTROVE_PROPERTY_ACCESSORS(type, name, initial)     \
    const type& name() const { return name##_; }             \
    void set_##name(type value)                              \
    {                                                        \
        if (value == name##_) return;                        \
        name##_ = std::move(value);                          \
        changed(Property::name);                             \
    }
    KESTROVE_WINDOW_PROPERTIES(KESTROVE_PROPERTY_ACCESSORS)
#undef KESTROVE_PROPERTY_ACCESSORS

    std::size_t news_row_count() const { return news_items_ ? news_items_->size() : 0; }

    // The one listener is the Qt bridge; tests may install their own.
    void set_change_listener(ChangeListener listener) { listener_ = std::move(listener); }

    // A window without a native surface (tests) answers with neutral values.
    WindowSurface& surface();
    void set_surface(std::unique_ptr<WindowSurface> surface);

    Callback<float, float> move_window;
    Callback<> minimize_window;
    Callback<> close;
    Callback<> play;
    Callback<std::string> save_redm_path;
    Callback<> open_redm_download;
    Callback<> install_voice_chat;
    Callback<> open_teamspeak;
    Callback<> clean_redm_cache;
    Callback<> open_site;
    Callback<> open_dash;
    Callback<> install_update;
    Callback<> dismiss_update;

private:
    void changed(Property property)
    {
        if (listener_) listener_(property);
    }

#define KESTROVE_PROPERTY_MEMBER(type, name, initial) type name##_ = initial;
    KESTROVE_WINDOW_PROPERTIES(KESTROVE_PROPERTY_MEMBER)
#undef KESTROVE_PROPERTY_MEMBER

    ChangeListener listener_;
    std::unique_ptr<WindowSurface> surface_;
};

// A weak handle of the window. It may be copied to any thread, but it yields
// the window only on the thread that made it and only while the window lives.
class WeakWindow {
public:
    WeakWindow() = default;
    explicit WeakWindow(const std::shared_ptr<MainWindow>& window)
        : window_(window), owner_(std::this_thread::get_id())
    {
    }

    std::shared_ptr<MainWindow> upgrade() const
    {
        if (std::this_thread::get_id() != owner_) return nullptr;
        return window_.lock();
    }

private:
    std::weak_ptr<MainWindow> window_;
    std::thread::id owner_;
};

}  // namespace kestrove

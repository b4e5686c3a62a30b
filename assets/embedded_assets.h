// The fonts and pictures compiled into the launcher, with what each must be.
// The build checks every file against this table before embedding it.
#pragma once

#include <array>
#include <string_view>

namespace kestrove::assets {

// Resource paths of the fonts, in the order they are registered.
inline constexpr std::array<std::string_view, 10> font_resources = {
    ":/assets/fonts/AlegreyaSans-Medium.ttf",
    ":/assets/fonts/AlegreyaSans-Regular.ttf",
    ":/assets/fonts/AlfaSlabOne-Regular.ttf",
    ":/assets/fonts/ArchivoNarrow-Regular.ttf",
    ":/assets/fonts/BebasNeue-Regular.ttf",
    ":/assets/fonts/BreeSerif-Regular.ttf",
    // Western display face standing in for the title family.
    ":/assets/fonts/Sancreek-Regular.ttf",
    ":/assets/fonts/Cinzel-Regular.ttf",
    ":/assets/fonts/Inter-Regular.ttf",
    ":/assets/fonts/Rye-Regular.ttf",
};

struct Picture {
    std::string_view name;      // stable name, as in the Theme
    std::string_view resource;  // Qt resource path
    std::string_view format;    // "png", "jpg" or "ico"
    int width;
    int height;
    bool alpha;
};

inline constexpr std::array<Picture, 15> pictures = {{
    {"window_icon", ":/assets/pictures/window-icon.ico", "ico", 96, 96, true},
    {"background", ":/assets/pictures/background.png", "png", 2048, 1153, false},
    {"logo", ":/assets/pictures/logo.png", "png", 960, 960, false},
    {"play_horse", ":/assets/pictures/play-horse.png", "png", 128, 128, true},
    {"voice_row", ":/assets/pictures/voice-row.png", "png", 128, 128, true},
    {"news_strip", ":/assets/pictures/news-strip.jpg", "jpg", 1024, 505, false},
    {"voice_button", ":/assets/pictures/voice-button.png", "png", 128, 128, true},
    {"teamspeak", ":/assets/pictures/teamspeak.png", "png", 128, 120, true},
    {"dashboard", ":/assets/pictures/dashboard.png", "png", 128, 128, true},
    {"site", ":/assets/pictures/site.png", "png", 128, 128, true},
    {"cache_clean", ":/assets/pictures/cache-clean.png", "png", 120, 128, true},
    {"stat_play_time", ":/assets/pictures/stat-play-time.png", "png", 128, 128, true},
    {"stat_stories", ":/assets/pictures/stat-stories.png", "png", 128, 128, true},
    {"stat_missions", ":/assets/pictures/stat-missions.png", "png", 128, 85, true},
    {"stat_money_spent", ":/assets/pictures/stat-money-spent.png", "png", 128, 128, true},
}};

// Pictures that the build also stores at the size the window shows them at
// a pixel ratio of 1, scaled from the original by Qt's smooth scaling as the
// launcher would scale it (scale_pictures.cpp): decoding that copy skips the
// original's much larger pixels and their scaling at every start.
struct ShownPicture {
    std::string_view name;      // the original's name in `pictures`
    std::string_view resource;  // Qt resource path of the copy
    int width;
    int height;
};

inline constexpr std::array<ShownPicture, 2> shown_pictures = {{
    {"background", ":/assets/shown/background-1350x760.png", 1350, 760},  // the window's 760 rows
    {"logo", ":/assets/shown/logo-30x30.png", 30, 30},                   // the header's badge
}};

}  // namespace kestrove::assets

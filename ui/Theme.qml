pragma Singleton
import QtQuick

// The one definition of the launcher's look: palette, gradients, animation
// times, font families and pictures. No other file spells a colour, a family
// or a picture. QML writes eight-digit colours as #AARRGGBB.
QtObject {
    // Palette, by role.
    readonly property color background: "#0f0c09"         // the window
    readonly property color bar: "#cc0a0806"              // header and footer bars
    readonly property color news_panel: "#e616110c"       // news panel background
    readonly property color box: "#1c1610"                // dark boxes, idle button frames, progress track, dialogs
    readonly property color hover: "#261e14"              // hovered ActionButton and minimize button
    readonly property color line: "#3e3223"               // lines and thin borders, the scroll indicator's track
    readonly property color news_separator: "#663e3223"   // rule under each news card
    readonly property color bronze: "#8a6a33"             // hover borders, divider lines, secondary labels, the scroll indicator's handle
    readonly property color window_frame: "#558a6a33"     // the window's thin frame
    readonly property color play_inner_frame: "#aa7a5a1f" // inner frame of the PLAY button
    readonly property color gold: "#e0a93e"               // logo badge, PLAY, ornaments, values, titles
    readonly property color gold_glow: "#88e0a93e"        // glow around the hovered PLAY button
    readonly property color gold_light: "#f2c05c"         // hovered PLAY button
    readonly property color gold_dark: "#b8842e"          // start of the progress fill
    readonly property color dark_border: "#2a1f10"        // logo badge border, idle PLAY border
    readonly property color dark_text: "#2a1d07"          // star and label on the PLAY button
    readonly property color text: "#f0e4cc"               // light text
    readonly property color news_body: "#c0a882"          // news body text
    readonly property color muted: "#a79379"              // news status, second line of the empty-news box
    readonly property color red: "#c8362a"                // subtitle, tagline, close hover, offline, glyphs
    readonly property color green: "#4caf50"              // voice chat installed, server online

    // Gradients. Horizontal runs from the left edge to the right edge,
    // vertical from the top edge to the bottom edge.
    readonly property Gradient background_shade_horizontal: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#f50f0c09" }
        GradientStop { position: 0.45; color: "#de0f0c09" }
        GradientStop { position: 1; color: "#c40f0c09" }
    }
    readonly property Gradient background_shade_vertical: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: "#aa000000" }
        GradientStop { position: 0.15; color: "#00000000" }
        GradientStop { position: 0.85; color: "#00000000" }
        GradientStop { position: 1; color: "#aa000000" }
    }
    readonly property Gradient news_strip_shade: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: "#ff16110c" }
        GradientStop { position: 0.55; color: "#9916110c" }
        GradientStop { position: 1; color: "#3316110c" }
    }
    readonly property Gradient progress_fill: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#b8842e" }
        GradientStop { position: 1; color: "#e0a93e" }
    }

    // Animations: no delay, one run, linear easing.
    readonly property int button_hover_duration: 120  // ActionButton frame colours
    readonly property int play_hover_duration: 150    // PLAY colours and glow
    readonly property int hover_easing: Easing.Linear

    // Font families the texts ask for.
    readonly property string font_alegreya_sans: "Alegreya Sans"  // the window's default family
    // "Bronco Personal Use" may be used for personal purposes only, so the
    // launcher carries a freely licensed western display face in its place.
    readonly property string font_bronco: "Sancreek"
    readonly property string font_bebas_neue: "Bebas Neue"
    readonly property string font_rye: "Rye"
    readonly property string font_archivo_narrow: "Archivo Narrow"
    readonly property string font_alfa_slab_one: "Alfa Slab One"
    readonly property string font_inter: "Inter"
    readonly property string font_cinzel: "Cinzel"
    readonly property string font_bree_serif: "Bree Serif"
    // Not embedded: shows only where the system has it, else in the fallback.
    readonly property string font_enriqueta: "Enriqueta"

    // The embedded pictures, by stable name.
    readonly property QtObject pictures: QtObject {
        readonly property url window_icon: "qrc:/assets/pictures/window-icon.ico"
        readonly property url background: "qrc:/assets/pictures/background.png"
        readonly property url logo: "qrc:/assets/pictures/logo.png"
        readonly property url play_horse: "qrc:/assets/pictures/play-horse.png"
        readonly property url voice_row: "qrc:/assets/pictures/voice-row.png"
        readonly property url news_strip: "qrc:/assets/pictures/news-strip.jpg"
        readonly property url voice_button: "qrc:/assets/pictures/voice-button.png"
        readonly property url teamspeak: "qrc:/assets/pictures/teamspeak.png"
        readonly property url dashboard: "qrc:/assets/pictures/dashboard.png"
        readonly property url site: "qrc:/assets/pictures/site.png"
        readonly property url cache_clean: "qrc:/assets/pictures/cache-clean.png"
        readonly property url stat_play_time: "qrc:/assets/pictures/stat-play-time.png"
        readonly property url stat_stories: "qrc:/assets/pictures/stat-stories.png"
        readonly property url stat_missions: "qrc:/assets/pictures/stat-missions.png"
        readonly property url stat_money_spent: "qrc:/assets/pictures/stat-money-spent.png"
    }
}

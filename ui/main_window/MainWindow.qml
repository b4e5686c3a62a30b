import QtQuick
import QtQuick.Window
import Kestrove.Ui

// The launcher's one window. Reads the launcher's properties, fires its
// callbacks; holds no logic of its own.
Window {
    id: window

    required property QtObject launcher
    property bool cache_confirm_visible: false

    width: 980
    height: 760
    minimumWidth: 980
    maximumWidth: 980
    minimumHeight: 760
    maximumHeight: 760
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "Kestrove Launcher"
    color: Theme.background

    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 6

        Repeater {
            model: [
                ["busy", window.launcher.busy],
                ["app_version", window.launcher.app_version],
                ["news_status", window.launcher.news_status],
                ["progress", window.launcher.progress],
                ["progress_visible", window.launcher.progress_visible],
                ["redm_missing", window.launcher.redm_missing],
                ["server_online", window.launcher.server_online],
                ["server_status", window.launcher.server_status],
                ["stat_play_time", window.launcher.stat_play_time],
                ["stat_stories", window.launcher.stat_stories],
                ["stat_missions", window.launcher.stat_missions],
                ["stat_money_spent", window.launcher.stat_money_spent],
                ["stats_loaded", window.launcher.stats_loaded],
                ["status_text", window.launcher.status_text],
                ["update_available", window.launcher.update_available],
                ["latest_version", window.launcher.latest_version],
                ["player_name", window.launcher.player_name],
                ["voice_installed", window.launcher.voice_installed],
                ["voice_status", window.launcher.voice_status]
            ]
            delegate: Text {
                required property var modelData
                color: Theme.text
                font.pixelSize: 15
                textFormat: Text.PlainText
                text: modelData[0] + ": " + modelData[1]
            }
        }

        Repeater {
            model: window.launcher.news_items
            delegate: Text {
                required property string title
                required property string date
                color: Theme.news_body
                font.pixelSize: 14
                textFormat: Text.PlainText
                text: "• " + date + " — " + title
            }
        }
    }
}

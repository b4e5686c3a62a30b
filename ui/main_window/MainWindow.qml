import QtQuick
import Kestrove.Ui

// The launcher's one window. Reads the launcher's properties, fires its
// callbacks; holds no logic of its own. The only file that talks to the
// launcher: every part below takes typed properties and emits signals.
Window {
    id: window

    required property QtObject launcher
    // Which of the cache button and its confirmation the left column shows.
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

    Connections {
        target: redm_dialog_slot.item
        function onSave_redm_path(path) { window.launcher.save_redm_path(path) }
        function onOpen_redm_download() { window.launcher.open_redm_download() }
    }

    // The window's own items, in drawing order: the background layers and the
    // frame behind the four bars, which the stack lays out.
    BoxLayout {
        objectName: "window_stack"
        anchors.fill: parent
        direction: BoxLayout.Column

        Image {
            objectName: "background"
            BoxLayout.ignored: true
            anchors.fill: parent
            source: Theme.pictures.background
            // Decoded at the height it is shown, not at its full 2048 x 1153.
            sourceSize.height: window.height
            fillMode: Image.PreserveAspectCrop
            smooth: true
            Accessible.role: Accessible.Graphic
        }
        Rectangle {
            objectName: "shade_horizontal"
            BoxLayout.ignored: true
            anchors.fill: parent
            gradient: Theme.background_shade_horizontal
        }
        Rectangle {
            objectName: "shade_vertical"
            BoxLayout.ignored: true
            anchors.fill: parent
            gradient: Theme.background_shade_vertical
        }
        Rectangle {
            objectName: "window_frame"
            BoxLayout.ignored: true
            anchors.fill: parent
            color: "transparent"
            border.width: 1
            border.color: Theme.window_frame
        }

        HeaderBar {
            objectName: "header_bar"
            server_status: window.launcher.server_status
            server_online: window.launcher.server_online
            onMove_window: (dx, dy) => window.launcher.move_window(dx, dy)
            onMinimize_window: window.launcher.minimize_window()
            onClose_window: window.launcher.close()
        }

        BoxLayout {
            id: content_row
            objectName: "content_row"
            // Takes only what the header, the update prompt and the footer
            // leave, so they always stay inside the window; the left column
            // scrolls when its cells need more.
            BoxLayout.minimum_height: 0
            BoxLayout.vertical_stretch: 1
            direction: BoxLayout.Row
            padding: 22
            spacing: 22

            // The left column's place. The column scrolls inside it while its
            // cells need more height than it has, and a thin indicator beside
            // it shows that it does.
            Item {
                id: left_area
                objectName: "left_area"
                BoxLayout.fixed_width: 390

                // Cuts what scrolls past the column's top and bottom edges, only
                // while it scrolls. Its sides lie as far outside the column as
                // PLAY's glow spreads, so the glow looks the same either way.
                Item {
                    objectName: "left_clip"
                    x: -play_button.glow_spread
                    width: left_area.width + 2 * play_button.glow_spread
                    height: left_area.height
                    clip: left_scroll.interactive

                    Flickable {
                        id: left_scroll
                        objectName: "left_scroll"
                        x: play_button.glow_spread
                        width: left_area.width
                        height: left_area.height
                        contentWidth: width
                        contentHeight: left_column.height
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds

                        BoxLayout {
                            id: left_column
                            objectName: "left_column"
                            width: left_scroll.width
                            height: Math.max(left_scroll.height, minimum_height)
                            direction: BoxLayout.Column
                            spacing: 9

                            OrnamentDivider {
                                objectName: "divider"
                            }
                            Text {
                                objectName: "greeting"
                                text: "BEM-VINDO, " + window.launcher.player_name + "!"
                                color: Theme.text
                                font.family: Theme.font_bronco
                                font.pixelSize: 35
                                horizontalAlignment: Text.AlignHCenter
                                // A name too long for the column is cut at its edges.
                                clip: true
                                textFormat: Text.PlainText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Text {
                                objectName: "tagline"
                                text: "SEU VELHO OESTE COMEÇA AQUI"
                                color: Theme.red
                                font.family: Theme.font_bebas_neue
                                font.pixelSize: 20
                                font.letterSpacing: 2
                                horizontalAlignment: Text.AlignHCenter
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Item {
                                objectName: "gap_above_play"
                                BoxLayout.fixed_height: 4
                            }
                            PlayButton {
                                id: play_button
                                objectName: "play_button"
                                busy: window.launcher.busy
                                onClicked: window.launcher.play()
                            }
                            Item {
                                objectName: "gap_below_play"
                                BoxLayout.fixed_height: 4
                            }
                            DynamicSlot {
                                id: redm_dialog_slot
                                objectName: "redm_dialog_slot"
                                condition: window.launcher.redm_missing
                                // Named by its file, so that QtQuick.Controls (its text
                                // field) is loaded only once the dialog first shows, not
                                // on every start that finds RedM (5 MiB, 50 million instructions).
                                source: "../parts/RedmNotFoundDialog.qml"
                            }
                            VoiceChatRow {
                                objectName: "voice_row"
                                voice_status: window.launcher.voice_status
                                voice_installed: window.launcher.voice_installed
                            }
                            ActionButton {
                                objectName: "voice_button"
                                label: window.launcher.voice_installed ? "Reinstalar chat de voz (TeamSpeak + SaltyChat)"
                                                                       : "Instalar chat de voz (TeamSpeak + SaltyChat)"
                                icon: Theme.pictures.voice_button
                                follows_busy: true
                                busy: window.launcher.busy
                                onClicked: window.launcher.install_voice_chat()
                            }
                            ActionButton {
                                objectName: "teamspeak_button"
                                label: "Abrir TeamSpeak no servidor Kestrove"
                                icon: Theme.pictures.teamspeak
                                follows_busy: true
                                busy: window.launcher.busy
                                onClicked: window.launcher.open_teamspeak()
                            }
                            DynamicSlot {
                                objectName: "cache_button_slot"
                                condition: !window.cache_confirm_visible
                                sourceComponent: Component {
                                    CacheCleanButton {
                                        busy: window.launcher.busy
                                        onClicked: window.cache_confirm_visible = true
                                    }
                                }
                            }
                            DynamicSlot {
                                objectName: "cache_confirm_slot"
                                condition: window.cache_confirm_visible
                                sourceComponent: Component {
                                    CacheConfirmDialog {
                                        busy: window.launcher.busy
                                        onConfirmed: {
                                            window.cache_confirm_visible = false
                                            window.launcher.clean_redm_cache()
                                        }
                                        onCancelled: window.cache_confirm_visible = false
                                    }
                                }
                            }
                            ActionButton {
                                objectName: "dash_button"
                                label: "Dash do personagem (estatísticas)"
                                icon: Theme.pictures.dashboard
                                onClicked: window.launcher.open_dash()
                            }
                            ActionButton {
                                objectName: "site_button"
                                label: "Abrir site completo"
                                icon: Theme.pictures.site
                                onClicked: window.launcher.open_site()
                            }
                            Item {
                                objectName: "filler"
                            }
                        }
                    }
                }
                ColumnScrollIndicator {
                    objectName: "left_scroll_indicator"
                    // Centred in the gap between the column and the news panel.
                    x: left_area.width + (content_row.spacing - width) / 2
                    height: left_area.height
                    visible: left_scroll.interactive
                    view_position: left_scroll.visibleArea.yPosition
                    view_ratio: left_scroll.visibleArea.heightRatio
                }
            }

            NewsPanel {
                objectName: "news_panel"
                BoxLayout.horizontal_stretch: 1
                news_items: window.launcher.news_items
                news_count: window.launcher.news_count
                news_status: window.launcher.news_status
                stats_loaded: window.launcher.stats_loaded
                stat_play_time: window.launcher.stat_play_time
                stat_stories: window.launcher.stat_stories
                stat_missions: window.launcher.stat_missions
                stat_money_spent: window.launcher.stat_money_spent
            }
        }

        DynamicSlot {
            objectName: "update_slot"
            condition: window.launcher.update_available
            sourceComponent: Component {
                UpdateDialog {
                    latest_version: window.launcher.latest_version
                    busy: window.launcher.busy
                    onInstall_update: window.launcher.install_update()
                    onDismiss_update: window.launcher.dismiss_update()
                }
            }
        }

        Footer {
            objectName: "footer"
            app_version: window.launcher.app_version
            status_text: window.launcher.status_text
            progress: window.launcher.progress
            progress_visible: window.launcher.progress_visible
        }
    }
}

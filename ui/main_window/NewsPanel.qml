import QtQuick
import Kestrove.Ui

// The right panel: statistics while loaded, the news header, a rule and the
// scrollable news list with the empty-news box or one card per news row,
// over a western picture that rises from the bottom edge.
Rectangle {
    id: panel

    property QtObject news_items
    property int news_count: 0
    property string news_status
    property bool stats_loaded: false
    property string stat_play_time
    property string stat_stories
    property string stat_missions
    property string stat_money_spent

    color: Theme.news_panel
    border.width: 1
    border.color: Theme.line
    radius: 6

    Item {
        objectName: "panel_clip"
        anchors.fill: parent
        clip: true

        Item {
            objectName: "news_strip"
            x: 0
            y: parent.height - 220
            width: parent.width
            height: 220
            opacity: 0.55

            Image {
                anchors.fill: parent
                source: Theme.pictures.news_strip
                fillMode: Image.PreserveAspectCrop
                smooth: true
            }
        }
        Rectangle {
            objectName: "news_strip_shade"
            x: 0
            y: parent.height - 220
            width: parent.width
            height: 220
            gradient: Theme.news_strip_shade
        }
        BoxLayout {
            objectName: "panel_column"
            anchors.fill: parent
            direction: BoxLayout.Column
            padding: 18
            spacing: 12

            DynamicSlot {
                objectName: "stats_slot"
                condition: panel.stats_loaded
                sourceComponent: Component {
                    StatsPanel {
                        play_time: panel.stat_play_time
                        stories: panel.stat_stories
                        missions: panel.stat_missions
                        money_spent: panel.stat_money_spent
                    }
                }
            }
            BoxLayout {
                objectName: "news_header"
                BoxLayout.fixed_height: 28
                direction: BoxLayout.Row

                Text {
                    objectName: "news_title"
                    text: "NOTÍCIAS DO CONDADO"
                    color: Theme.text
                    font.family: Theme.font_bronco
                    font.pixelSize: 21
                    verticalAlignment: Text.AlignVCenter
                }
                Item {
                    objectName: "news_header_spacer"
                }
                Text {
                    objectName: "news_status"
                    text: panel.news_count === 0 ? "OFFLINE — SEM NOTÍCIAS" : panel.news_status
                    color: panel.news_count === 0 ? Theme.red : Theme.muted
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }
            }
            Rectangle {
                objectName: "news_rule"
                BoxLayout.fixed_height: 1
                color: Theme.line
            }
            Flickable {
                id: news_area
                objectName: "news_area"
                BoxLayout.minimum_height: 0
                BoxLayout.preferred_height: news_list.implicitHeight
                BoxLayout.vertical_stretch: 1
                contentWidth: width
                contentHeight: news_list.height
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                BoxLayout {
                    id: news_list
                    objectName: "news_list"
                    width: news_area.width
                    height: Math.max(news_area.height, minimum_height)
                    direction: BoxLayout.Column
                    alignment: BoxLayout.Start
                    spacing: 12

                    DynamicSlot {
                        objectName: "news_placeholder_slot"
                        condition: panel.news_count === 0
                        sourceComponent: Component {
                            NewsEmptyPlaceholder {}
                        }
                    }
                    Repeater {
                        objectName: "news_cards"
                        model: panel.news_items
                        delegate: NewsCard {
                            required property int index
                            required property var model
                            row_index: index
                            title: model.title ?? ""
                            date: model.date ?? ""
                            body: model.body ?? ""
                        }
                    }
                }
            }
        }
    }
}

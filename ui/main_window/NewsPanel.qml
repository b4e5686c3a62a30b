import QtQuick
import Qt5Compat.GraphicalEffects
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

    // The shape inside the panel's outline: the clip's content keeps to the
    // rounded corners and leaves the border alone.
    Item {
        id: clip_shape
        anchors.fill: parent
        visible: false

        Rectangle {
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 2
            radius: 5
        }
    }
    Item {
        objectName: "panel_clip"
        anchors.fill: parent
        clip: true
        // The software renderer draws no shader effect, and a masked layer
        // would leave the panel empty there: it keeps the square clip.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: OpacityMask {
            maskSource: clip_shape
        }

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
            // The news list makes its cards as they come into view, so a feed
            // of any size costs only the cards on screen. Cards stand 12
            // apart, each as tall as its texts; the tail under them holds the
            // empty-news box while there are no rows and stretches the
            // viewport to the list's height while the content is shorter.
            ListView {
                id: news_area
                objectName: "news_area"
                BoxLayout.minimum_height: 0
                BoxLayout.preferred_height: footerItem ? footerItem.y - originY + footerItem.minimum_height : 0
                BoxLayout.vertical_stretch: 1
                contentWidth: width
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                spacing: 12
                model: panel.news_items
                // No card is current: the view would keep a current card while
                // it is out of view, and a new model makes the first one current.
                currentIndex: -1
                onModelChanged: currentIndex = -1
                Component.onCompleted: contentItem.objectName = "news_list"

                delegate: NewsCard {
                    objectName: "news_card"
                    required property int index
                    required property var model
                    width: ListView.view.width
                    row_index: index
                    title: model.title ?? ""
                    date: model.date ?? ""
                    body: model.body ?? ""
                }
                footer: BoxLayout {
                    objectName: "news_tail"
                    width: ListView.view.width
                    height: Math.max(ListView.view.height - (y - ListView.view.originY), minimum_height)
                    direction: BoxLayout.Column
                    alignment: BoxLayout.Start

                    DynamicSlot {
                        objectName: "news_placeholder_slot"
                        condition: panel.news_count === 0
                        sourceComponent: Component {
                            NewsEmptyPlaceholder {}
                        }
                    }
                }
            }
        }
    }
}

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

    // Only the picture strip and its shade reach the panel's corners: both
    // keep to the rounded shape inside the outline themselves (the strip is
    // decoded with its corners cut, src/qt/pictures.cpp), so the clip can be
    // Qt Quick's rectangular one and needs no masked layer, which would cost
    // shaders, an offscreen pass and Qt5Compat at every start.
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
                // Decoded at the size it is shown and asked for once it has that
                // size: the anchors give this Image its width, and so its
                // sourceSize, before the strip tells of its own.
                source: parent.width > 0 ? Theme.pictures.news_strip : ""
                sourceSize.width: width
                sourceSize.height: height
                fillMode: Image.PreserveAspectCrop
                smooth: true
                Accessible.role: Accessible.Graphic
            }
        }
        ClippedGradient {
            objectName: "news_strip_shade"
            x: 0
            y: parent.height - 220
            width: parent.width
            height: 220
            gradient: Theme.news_strip_shade
            // The panel's inner outline, 1 px inside its border.
            outline: Qt.rect(1, 1 - y, width - 2, parent.height - 2)
            outline_radius: panel.radius - 1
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
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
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
                // No card is current but while the player reads by keys (below):
                // the view keeps its current card while it is out of view, and
                // setting the model makes the first one current. The model is
                // the window's one news model, whose rows each delivery
                // updates in place, so the list keeps its place.
                currentIndex: -1
                onModelChanged: currentIndex = -1
                Component.onCompleted: contentItem.objectName = "news_list"

                // A player without a mouse reads the news card by card: Tab
                // gives the list the focus, the arrows, Page Up/Down, Home and
                // End move it, and the card that takes it is made (when it is
                // not yet) and announced. The list starts at the card at the
                // top of the view, or where the player left it while that card
                // is still in view: one that left the view while the list had
                // no focus is forgotten then, or it would be announced before
                // the one at the top.
                // (Qt refuses to drop the Tab stop from the item that has the focus.)
                activeFocusOnTab: count > 0 || activeFocus
                // The view follows the current card by its highlight, an
                // empty item of its own: unanimated, the card is in view as
                // soon as it takes the focus, when a reader asks for it.
                highlightMoveVelocity: -1
                highlightResizeVelocity: -1
                onActiveFocusChanged: {
                    if (!activeFocus) {
                        if (!current_in_view()) forget_current()
                    } else if (currentIndex < 0) {
                        go_to(row_inward_of(contentY, 1, 0))
                    } else {
                        positionViewAtIndex(currentIndex, ListView.Contain)
                    }
                }
                onContentYChanged: if (!activeFocus && currentIndex >= 0 && !current_in_view()) forget_current()
                // A feed without rows resets the model: the list starts again from its top.
                onCountChanged: if (count === 0) forget_current()
                Keys.onPressed: (event) => {
                    const row = row_for_key(event.key)
                    event.accepted = row !== undefined
                    if (event.accepted) go_to(row)
                }

                function go_to(row) {
                    if (count > 0) currentIndex = Math.max(0, Math.min(row, count - 1))
                }
                function forget_current() {
                    if (currentItem !== null) currentItem.focus = false
                    currentIndex = -1
                }
                function current_in_view() {
                    return currentItem !== null && currentItem.y + currentItem.height > contentY
                        && currentItem.y < contentY + height
                }
                // The card at the view's edge at content y `y`; in a gap, the
                // one beyond it towards the view's inside (`inward` 1 at the
                // top edge, -1 at the bottom); `outside` past the cards.
                function row_inward_of(y, inward, outside) {
                    const row = indexAt(0, y)
                    const beyond = row >= 0 ? row : indexAt(0, y + inward * spacing)
                    return beyond >= 0 ? beyond : outside
                }
                // Page Down goes to the last card in view with the current
                // one at the top, Page Up to the first with it at the bottom;
                // always one card at least, as a card taller than the view
                // fills the page alone.
                function row_for_key(key) {
                    if (count === 0) return undefined
                    const from = currentIndex >= 0 ? currentIndex : row_inward_of(contentY, 1, 0)
                    switch (key) {
                    case Qt.Key_Up: return from - 1
                    case Qt.Key_Down: return currentIndex >= 0 ? from + 1 : from
                    case Qt.Key_Home: return 0
                    case Qt.Key_End: return count - 1
                    case Qt.Key_PageDown: {
                        positionViewAtIndex(from, ListView.Beginning)
                        const top = itemAtIndex(from).y
                        return Math.max(row_inward_of(top + height - 1, -1, count - 1), from + 1)
                    }
                    case Qt.Key_PageUp: {
                        positionViewAtIndex(from, ListView.End)
                        const card = itemAtIndex(from)
                        return Math.min(row_inward_of(card.y + card.height - height, 1, 0), from - 1)
                    }
                    }
                    return undefined
                }

                delegate: NewsCard {
                    objectName: "news_card"
                    required property int index
                    required property var model
                    width: ListView.view.width
                    row_index: index
                    title: model.title ?? ""
                    date: model.date ?? ""
                    body: model.body ?? ""
                    Component.onCompleted: RowOrder.place(this)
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

import QtQuick
import Kestrove.Ui

// One figure of the community statistics: its picture (or a ring), the
// figure in gold, cut with "…" when the card is too narrow, and a caption
// that is never cut, so a card is never narrower than its caption. 118 high;
// its width is the row's choice.
Rectangle {
    id: card

    property bool show_icon: false
    property url icon
    property string value
    property string label

    height: 118
    BoxLayout.fixed_height: 118
    BoxLayout.needs_from: column
    color: Theme.box
    border.width: 1
    border.color: Theme.line
    radius: 4

    BoxLayout {
        id: column
        objectName: "column"
        anchors.fill: parent
        direction: BoxLayout.Column
        alignment: BoxLayout.Center
        padding: 10
        spacing: 6

        StatsIndicatorBox {
            objectName: "indicator"
            show_icon: card.show_icon
            icon: card.icon
        }
        Text {
            objectName: "value"
            text: card.value
            color: Theme.gold
            font.family: Theme.font_alfa_slab_one
            font.pixelSize: 17
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "label"
            // Never narrower than its whole caption in whole pixels, so a card
            // whose figure is no wider than its caption never shrinks.
            BoxLayout.minimum_width: Math.ceil(implicitWidth - 1e-4)
            text: card.label
            color: Theme.bronze
            font.family: Theme.font_cinzel
            font.pixelSize: 10
            font.letterSpacing: 1.5
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

import QtQuick
import Kestrove.Ui

// Placeholder until the news card itself is built: its interface and a height.
Item {
    property int row_index: 0
    property string title
    property string date
    property string body

    height: 64
    BoxLayout.fixed_height: 64

    Text {
        width: parent.width
        text: parent.title
        color: Theme.gold
        font.family: Theme.font_bebas_neue
        font.pixelSize: 15
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }
}

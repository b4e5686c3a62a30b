import QtQuick
import Kestrove.Ui

// A 38 × 32 box of the header with a glyph; its background takes
// `hover_color` at once while the pointer is over it.
Rectangle {
    id: box

    property string glyph
    property color hover_color

    signal clicked()

    BoxLayout.fixed_width: 38
    BoxLayout.fixed_height: 32
    radius: 4
    border.width: 1
    border.color: Theme.line
    color: touch.containsMouse ? hover_color : "transparent"

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: box.clicked()
    }
    Text {
        objectName: "glyph"
        // Centred by its own width, 2 above the middle.
        width: Math.ceil(implicitWidth)
        height: 32
        x: (38 - width) * 0.5
        y: -2
        text: box.glyph
        color: Theme.text
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

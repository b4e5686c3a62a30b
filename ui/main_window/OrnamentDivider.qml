import QtQuick
import Kestrove.Ui

// The western rule "◆ ★ ◆" between two bronze lines that share the width
// the ornament leaves; always 20 high.
BoxLayout {
    direction: BoxLayout.Row
    spacing: 10
    height: 20
    BoxLayout.fixed_height: 20

    Rectangle {
        objectName: "left_line"
        BoxLayout.fixed_height: 1
        color: Theme.bronze
    }
    Text {
        objectName: "ornament"
        text: "◆ ★ ◆"
        color: Theme.gold
        font.pixelSize: 11
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "right_line"
        BoxLayout.fixed_height: 1
        color: Theme.bronze
    }
}

import QtQuick
import Kestrove.Ui

// The header's server badge: a dot and the status text, green and bronze
// while the server is online, red otherwise.
BoxLayout {
    id: badge

    property string server_status
    property bool server_online: false

    direction: BoxLayout.Row
    spacing: 6

    Rectangle {
        objectName: "dot"
        BoxLayout.fixed_width: 8
        BoxLayout.fixed_height: 8
        BoxLayout.horizontal_stretch: 1
        radius: 4
        color: badge.server_online ? Theme.green : Theme.red
    }
    Text {
        objectName: "status_text"
        text: badge.server_status
        color: badge.server_online ? Theme.bronze : Theme.red
        font.family: Theme.font_inter
        font.pixelSize: 12
        font.weight: Font.Medium
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: badge.server_status
    }
}

import QtQuick
import Kestrove.Ui

// The bar that stands in for the system title bar: drag area, logo, titles,
// the server badge while there is a server status, minimize and close.
Rectangle {
    id: header

    property string server_status
    property bool server_online: false

    // Distances from the press, in the drag area's own coordinates.
    signal move_window(real dx, real dy)
    signal minimize_window()
    signal close_window()

    height: 58
    BoxLayout.fixed_height: 58
    color: Theme.bar

    MouseArea {
        id: drag_area
        objectName: "drag_area"
        anchors.fill: parent
        property point pressed_at

        onPressed: (mouse) => pressed_at = Qt.point(mouse.x, mouse.y)
        onPositionChanged: (mouse) => header.move_window(mouse.x - pressed_at.x, mouse.y - pressed_at.y)
    }
    Rectangle {
        objectName: "bottom_line"
        x: 0
        y: 57
        width: parent.width
        height: 1
        color: Theme.line
    }
    BoxLayout {
        objectName: "header_row"
        anchors.fill: parent
        direction: BoxLayout.Row
        left_padding: 14
        right_padding: 12
        spacing: 12

        Rectangle {
            objectName: "logo_badge"
            BoxLayout.fixed_width: 40
            BoxLayout.fixed_height: 40
            color: Theme.gold
            border.width: 2
            border.color: Theme.dark_border
            radius: 4

            Image {
                objectName: "logo"
                x: 5
                y: 5
                width: 30
                height: 30
                source: Theme.pictures.logo
                // Decoded at the size it is shown, not at its full 960 x 960.
                sourceSize.width: width
                sourceSize.height: height
                smooth: true
                Accessible.role: Accessible.Graphic
            }
        }
        BoxLayout {
            objectName: "title_column"
            direction: BoxLayout.Column
            alignment: BoxLayout.Center

            Text {
                objectName: "title"
                text: "KESTROVE"
                color: Theme.text
                font.family: Theme.font_bronco
                font.pixelSize: 25
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "subtitle"
                text: "★ ROLEPLAY ★"
                color: Theme.red
                font.family: Theme.font_enriqueta
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 3
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item {
            objectName: "spacer"
        }
        DynamicSlot {
            objectName: "server_badge_slot"
            condition: header.server_status !== ""
            sourceComponent: Component {
                ServerStatusBadge {
                    server_status: header.server_status
                    server_online: header.server_online
                }
            }
        }
        HeaderButton {
            objectName: "minimize_box"
            glyph: "–"
            hover_color: Theme.hover
            onClicked: header.minimize_window()
        }
        HeaderButton {
            objectName: "close_box"
            glyph: "×"
            hover_color: Theme.red
            onClicked: header.close_window()
        }
    }
}

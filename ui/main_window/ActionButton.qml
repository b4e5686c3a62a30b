import QtQuick
import Kestrove.Ui

// The launcher's framed button: a picture or a one-character glyph at the
// left, a label, frame colours that fade in 120 ms while the pointer rests on
// it, and `clicked`. Whether it shows the picture or the glyph is fixed by
// the use. With `follows_busy` set it is half transparent, inert and in its
// idle colours while `busy` is true, so no click reaches it. A button made
// under a pointer that rests (one that takes the place of the button just
// clicked) starts idle and takes its hover colours once the pointer moves.
Item {
    id: button

    property string label
    property url icon
    property string glyph
    property bool follows_busy: false
    property bool busy: false
    readonly property bool reacts: !(follows_busy && busy)
    property int moves_when_made: -1
    readonly property bool hovered: touch.containsMouse && reacts && PointerMoves.count !== moves_when_made

    signal clicked()

    height: 48
    BoxLayout.fixed_height: 48
    BoxLayout.needs_from: content
    opacity: reacts ? 1 : 0.5
    Component.onCompleted: moves_when_made = PointerMoves.count

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: 4
        border.width: 1
        color: button.hovered ? Theme.hover : Theme.box
        border.color: button.hovered ? Theme.bronze : Theme.line

        Behavior on color {
            ColorAnimation { duration: Theme.button_hover_duration; easing.type: Theme.hover_easing }
        }
        Behavior on border.color {
            ColorAnimation { duration: Theme.button_hover_duration; easing.type: Theme.hover_easing }
        }

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            enabled: button.reacts
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }

        BoxLayout {
            id: content
            objectName: "content"
            anchors.fill: parent
            direction: BoxLayout.Row
            left_padding: 14
            right_padding: 14
            spacing: 12

            Loader {
                objectName: "icon_slot"
                active: button.icon.toString() !== ""
                sourceComponent: Component {
                    ActionButtonIcon { source: button.icon }
                }
            }
            Loader {
                objectName: "glyph_slot"
                active: button.icon.toString() === ""
                sourceComponent: Component {
                    ActionButtonGlyph { text: button.glyph }
                }
            }
            Text {
                objectName: "label"
                BoxLayout.horizontal_stretch: 1
                text: button.label
                color: Theme.text
                font.family: Theme.font_archivo_narrow
                font.pixelSize: 15
                font.weight: Font.Medium
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}

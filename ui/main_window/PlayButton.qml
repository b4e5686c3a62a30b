import QtQuick
import Kestrove.Ui

// The big gold JOGAR button with its glow. While `busy` it turns bronze and
// ignores the pointer; hover colours and the glow's blur move over 150 ms,
// the glow's colour switches at once.
Item {
    id: play

    property bool busy: false
    readonly property bool hovered: touch.containsMouse && !busy
    // How far the glow reaches past the button's edges at its fullest.
    readonly property real glow_spread: 12
    readonly property real glow_blur: hovered ? glow_spread : 0
    property real shown_blur: glow_blur

    signal clicked()

    height: 90
    BoxLayout.fixed_height: 90
    Behavior on shown_blur {
        NumberAnimation { duration: Theme.play_hover_duration; easing.type: Theme.hover_easing }
    }

    BoxShadow {
        objectName: "glow"
        anchors.fill: parent
        corner_radius: 4
        radius: play.shown_blur
        color: play.hovered ? Theme.gold_glow : "transparent"
    }
    Rectangle {
        id: box
        objectName: "box"
        anchors.fill: parent
        radius: 4
        border.width: 3
        color: play.busy ? Theme.bronze : play.hovered ? Theme.gold_light : Theme.gold
        border.color: play.hovered ? Theme.gold : Theme.dark_border

        Behavior on color {
            ColorAnimation { duration: Theme.play_hover_duration; easing.type: Theme.hover_easing }
        }
        Behavior on border.color {
            ColorAnimation { duration: Theme.play_hover_duration; easing.type: Theme.hover_easing }
        }
    }
    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        enabled: !play.busy
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: play.clicked()
    }
    Rectangle {
        objectName: "inner_frame"
        x: 6
        y: 6
        width: parent.width - 12
        height: parent.height - 12
        radius: 2
        color: "transparent"
        border.width: 1
        border.color: Theme.play_inner_frame
    }
    BoxLayout {
        objectName: "content"
        anchors.fill: parent
        direction: BoxLayout.Row
        left_padding: 22
        right_padding: 16

        Text {
            objectName: "star"
            text: "★"
            color: Theme.dark_text
            font.pixelSize: 22
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "label"
            BoxLayout.horizontal_stretch: 1
            text: "JOGAR"
            color: Theme.dark_text
            font.family: Theme.font_rye
            font.pixelSize: 44
            font.letterSpacing: 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Image {
            objectName: "horse"
            BoxLayout.fixed_width: 58
            BoxLayout.fixed_height: 58
            source: Theme.pictures.play_horse
            sourceSize.width: 58
            sourceSize.height: 58
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.role: Accessible.Graphic
        }
    }
}

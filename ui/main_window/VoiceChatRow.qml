import QtQuick
import Kestrove.Ui

// The voice-chat status: envelope, "Chat de voz: " and the status, and a dot
// that is green once the voice chat is installed.
Rectangle {
    id: row

    property string voice_status
    property bool voice_installed: false

    height: 44
    BoxLayout.fixed_height: 44
    color: Theme.box
    border.width: 1
    border.color: Theme.line
    radius: 4

    BoxLayout {
        objectName: "content"
        anchors.fill: parent
        direction: BoxLayout.Row
        left_padding: 12
        right_padding: 12
        spacing: 8

        Image {
            objectName: "envelope"
            BoxLayout.fixed_width: 24
            BoxLayout.fixed_height: 24
            source: Theme.pictures.voice_row
            sourceSize.width: 24
            sourceSize.height: 24
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.role: Accessible.Graphic
        }
        Text {
            objectName: "status_text"
            BoxLayout.horizontal_stretch: 1
            text: "Chat de voz: " + row.voice_status
            color: Theme.text
            font.family: Theme.font_enriqueta
            font.pixelSize: 14
            font.weight: Font.DemiBold
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "dot"
            BoxLayout.fixed_width: 11
            BoxLayout.fixed_height: 11
            radius: 5.5
            color: row.voice_installed ? Theme.green : Theme.red
        }
    }
}

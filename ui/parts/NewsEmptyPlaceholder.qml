import QtQuick
import Kestrove.Ui

// The news list while there are no news: a framed box with the carrier
// pigeon and two lines that say so and what to do. Always 88 high.
Rectangle {
    height: 88
    BoxLayout.fixed_height: 88
    BoxLayout.needs_from: row
    color: Theme.box
    border.width: 1
    border.color: Theme.line
    radius: 4

    BoxLayout {
        id: row
        objectName: "row"
        anchors.fill: parent
        direction: BoxLayout.Row
        padding: 16
        spacing: 16

        Image {
            objectName: "picture"
            BoxLayout.fixed_width: 56
            BoxLayout.fixed_height: 56
            source: Theme.pictures.teamspeak
            sourceSize.width: 56
            sourceSize.height: 56
            fillMode: Image.PreserveAspectFit
            smooth: true
            Accessible.role: Accessible.Graphic
        }
        BoxLayout {
            objectName: "text_column"
            direction: BoxLayout.Column
            alignment: BoxLayout.Center
            spacing: 2

            Text {
                objectName: "heading"
                text: "Sem notícias por enquanto."
                color: Theme.text
                font.family: Theme.font_cinzel
                font.pixelSize: 13
                font.weight: Font.Bold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "hint"
                text: "Verifique sua conexão ou visite o site."
                color: Theme.muted
                font.family: Theme.font_alegreya_sans
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}

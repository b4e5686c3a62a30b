import QtQuick
import Kestrove.Ui

// The bar above the footer that offers a newer launcher. Its buttons are
// taller than the bar: they start 7 below its top like the banner, and their
// lower edge reaches into the footer, which is drawn over it.
Rectangle {
    id: prompt
    objectName: "update_prompt"

    property string latest_version
    property bool busy: false

    signal install_update()
    signal dismiss_update()

    BoxLayout.needs_from: row
    BoxLayout.fixed_height: 46
    color: Theme.box
    border.width: 1
    border.color: Theme.gold

    BoxLayout {
        id: row
        objectName: "update_row"
        anchors.fill: parent
        direction: BoxLayout.Row
        left_padding: 24
        right_padding: 24
        top_padding: 7
        bottom_padding: 7
        spacing: 12

        // A version of any length is shown whole: the row rather runs past the bar.
        Text {
            objectName: "update_banner"
            text: "★  Nova versão " + prompt.latest_version + " disponível!"
            color: Theme.gold
            font.pixelSize: 15
            font.weight: Font.DemiBold
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            objectName: "update_filler"
        }
        // Each button hangs from the top of its cell at its own height of 48
        // instead of being centred on the bar's 32-high span.
        Item {
            objectName: "install_cell"
            BoxLayout.fixed_width: 160
            ActionButton {
                objectName: "install_button"
                width: parent.width
                label: "Atualizar agora"
                glyph: "★"
                follows_busy: true
                busy: prompt.busy
                onClicked: prompt.install_update()
            }
        }
        Item {
            objectName: "later_cell"
            BoxLayout.fixed_width: 100
            ActionButton {
                objectName: "later_button"
                width: parent.width
                label: "Depois"
                glyph: "×"
                onClicked: prompt.dismiss_update()
            }
        }
    }
}

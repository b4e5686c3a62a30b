import QtQuick
import Kestrove.Ui

// The question that stands in the cache button's place: "Sim, limpar"
// (inert while `busy`) or "Cancelar". The question keeps its width and the
// two buttons share what is left by their stretch.
BoxLayout {
    id: confirmation
    objectName: "cache_confirmation"

    property bool busy: false

    signal confirmed()
    signal cancelled()

    BoxLayout.fixed_height: 48
    direction: BoxLayout.Row
    spacing: 8

    Text {
        objectName: "cache_question"
        text: "Apagar o cache?"
        color: Theme.red
        font.pixelSize: 14
        font.weight: Font.DemiBold
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ActionButton {
        objectName: "confirm_button"
        label: "Sim, limpar"
        glyph: "◆"
        follows_busy: true
        busy: confirmation.busy
        onClicked: confirmation.confirmed()
    }
    ActionButton {
        objectName: "cancel_button"
        label: "Cancelar"
        glyph: "×"
        onClicked: confirmation.cancelled()
    }
}

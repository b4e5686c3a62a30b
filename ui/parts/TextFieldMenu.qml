import QtQuick
import QtQuick.Controls

// The cut/copy/paste menu of a text field, for the right mouse button.
Menu {
    id: menu

    required property TextField field

    MenuItem {
        objectName: "cut_item"
        text: "Recortar"
        enabled: menu.field.selectedText !== "" && !menu.field.readOnly
        onTriggered: menu.field.cut()
    }
    MenuItem {
        objectName: "copy_item"
        text: "Copiar"
        enabled: menu.field.selectedText !== ""
        onTriggered: menu.field.copy()
    }
    MenuItem {
        objectName: "paste_item"
        text: "Colar"
        enabled: menu.field.canPaste && !menu.field.readOnly
        onTriggered: menu.field.paste()
    }
}

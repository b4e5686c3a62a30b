import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl as ControlsImpl
import Kestrove.Ui

// Shown while RedM was not found: the player either names the executable
// ("Salvar" hands the text exactly as typed; the launcher checks it) or opens
// RedM's web site. Neither button waits for `busy`. Its height follows the
// wrapped title: the content's preferred height plus 24, which the title's
// cell takes as blank space under the text.
Rectangle {
    id: dialog
    objectName: "redm_dialog"

    signal save_redm_path(string path)
    signal open_redm_download()

    BoxLayout.needs_from: content
    BoxLayout.fixed_height: content.implicitHeight + 24
    color: Theme.box
    border.width: 1
    border.color: Theme.red
    radius: 4

    BoxLayout {
        id: content
        objectName: "redm_dialog_content"
        anchors.fill: parent
        direction: BoxLayout.Column
        padding: 12
        spacing: 8

        Text {
            objectName: "redm_title"
            text: "RedM não encontrado neste computador."
            color: Theme.red
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignTop
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BoxLayout {
            objectName: "redm_path_row"
            direction: BoxLayout.Row
            spacing: 8

            TextField {
                id: path_field
                objectName: "path_field"
                BoxLayout.minimum_width: 160
                BoxLayout.horizontal_stretch: 1
                BoxLayout.minimum_height: 32
                BoxLayout.vertical_stretch: 0
                placeholderText: "Caminho do RedM.exe"
                font.family: Theme.font_alegreya_sans
                font.pixelSize: 12
                // The selection outlives the menu taking the focus, so "Copiar" has something to copy.
                persistentSelection: true

                // The style draws its placeholder in the field's font; the
                // placeholder keeps the size the toolkit gives a field that
                // asks for none, only the typed text is 12 px.
                Binding {
                    target: Array.prototype.find.call(path_field.children,
                                                      (child) => child instanceof ControlsImpl.PlaceholderText) ?? null
                    property: "font.pixelSize"
                    value: Qt.application.font.pixelSize
                }
                // Exposed as the standard field is once a reader is active, from the start.
                Accessible.role: Accessible.EditableText
                Accessible.description: placeholderText

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => edit_menu.popup(point.position)
                }
                // From the keyboard as in every standard field: the menu key or Shift+F10, at the cursor.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) {
                        edit_menu.popup(Qt.point(cursorRectangle.x, cursorRectangle.bottom))
                        event.accepted = true
                    }
                }
                TextFieldMenu {
                    id: edit_menu
                    objectName: "path_menu"
                    field: path_field
                }
            }
            ActionButton {
                objectName: "save_button"
                BoxLayout.fixed_width: 90
                label: "Salvar"
                glyph: "◆"
                onClicked: dialog.save_redm_path(path_field.text)
            }
        }
        ActionButton {
            objectName: "download_button"
            label: "Baixar RedM (site oficial)"
            glyph: "◆"
            onClicked: dialog.open_redm_download()
        }
    }
}

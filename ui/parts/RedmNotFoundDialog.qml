import QtQuick
import Kestrove.Ui

// Placeholder until the dialog itself is built: its interface and a height.
Rectangle {
    id: dialog

    signal save_redm_path(string path)
    signal open_redm_download()

    width: 390
    height: 177
    BoxLayout.fixed_height: height
    color: Theme.box
    border.width: 1
    border.color: Theme.red
    radius: 4
}

import QtQuick
import Kestrove.Ui

// Placeholder until the update prompt itself is built: its interface and size.
Rectangle {
    property string latest_version
    property bool busy: false

    signal install_update()
    signal dismiss_update()

    width: 980
    height: 46
    BoxLayout.fixed_height: 46
    color: Theme.box
    border.width: 1
    border.color: Theme.gold
}

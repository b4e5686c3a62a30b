import QtQuick
import Kestrove.Ui

// Placeholder until the cache button itself is built: its interface and size.
Item {
    property bool busy: false

    signal clicked()

    width: 390
    height: 48
    BoxLayout.fixed_height: 48
}

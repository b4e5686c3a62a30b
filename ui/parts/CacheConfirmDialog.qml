import QtQuick
import Kestrove.Ui

// Placeholder until the cache confirmation itself is built: its interface and size.
Item {
    property bool busy: false

    signal confirmed()
    signal cancelled()

    width: 390
    height: 48
    BoxLayout.fixed_height: 48
}

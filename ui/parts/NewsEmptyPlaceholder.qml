import QtQuick
import Kestrove.Ui

// Placeholder until the empty-news box itself is built: its size.
Rectangle {
    height: 88
    BoxLayout.fixed_height: 88
    color: Theme.box
    border.width: 1
    border.color: Theme.line
    radius: 4
}

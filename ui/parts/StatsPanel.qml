import QtQuick
import Kestrove.Ui

// Placeholder until the statistics panel itself is built: its interface and size.
Item {
    property string play_time
    property string stories
    property string missions
    property string money_spent

    height: 190
    BoxLayout.fixed_height: 190
}

import QtQuick
import Kestrove.Ui

// A thin bar beside a column that scrolls: the track as tall as the column,
// the handle the share of its content in view, where that share lies. It
// takes no input; the column itself scrolls by the wheel and by dragging.
Rectangle {
    id: indicator

    // The part of the content in view, as fractions of the content's height.
    property real view_position: 0
    property real view_ratio: 1

    width: 4
    radius: 2
    color: Theme.line

    Rectangle {
        objectName: "scroll_handle"
        readonly property real ratio: Math.min(Math.max(indicator.view_ratio, 0), 1)
        y: indicator.height * Math.min(Math.max(indicator.view_position, 0), 1 - ratio)
        width: indicator.width
        height: indicator.height * ratio
        radius: indicator.radius
        color: Theme.bronze
    }
}

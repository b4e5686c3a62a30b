import QtQuick
import Kestrove.Ui

// The picture at the left of an ActionButton.
Image {
    BoxLayout.fixed_width: 26
    BoxLayout.fixed_height: 26
    fillMode: Image.PreserveAspectFit
    sourceSize.width: 26
    sourceSize.height: 26
    smooth: true
    Accessible.role: Accessible.Graphic
}

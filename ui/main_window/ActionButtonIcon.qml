import QtQuick
import Kestrove.Ui

// The picture at the left of an ActionButton.
Image {
    BoxLayout.fixed_width: 26
    BoxLayout.fixed_height: 26
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    Accessible.role: Accessible.Graphic
}

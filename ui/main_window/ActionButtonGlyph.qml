import QtQuick
import Kestrove.Ui

// The one-character mark at the left of an ActionButton without a picture.
Text {
    color: Theme.red
    font.pixelSize: 14
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import Kestrove.Ui

// The 44-high box at the top of a stat card: the card's picture, or a gold
// ring for a card told to show none. Its children are centred by formula in
// whatever width the card gives it; it adds no width need of its own.
Item {
    id: indicator

    property bool show_icon: false
    property url icon

    height: 44
    BoxLayout.fixed_height: 44

    DynamicSlot {
        objectName: "icon_slot"
        x: (indicator.width - 44) / 2
        y: 0
        condition: indicator.show_icon
        sourceComponent: Component {
            Image {
                objectName: "icon"
                width: 44
                height: 44
                source: indicator.icon
                sourceSize.width: 44
                sourceSize.height: 44
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.role: Accessible.Graphic
            }
        }
    }
    DynamicSlot {
        objectName: "ring_slot"
        x: (indicator.width - 42) / 2
        y: 1
        condition: !indicator.show_icon
        sourceComponent: Component {
            Rectangle {
                objectName: "ring"
                width: 42
                height: 42
                radius: 21
                color: "transparent"
                border.width: 2
                border.color: Theme.gold

                Text {
                    objectName: "ring_text"
                    anchors.fill: parent
                    color: Theme.gold
                    font.pixelSize: 17
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}

import QtQuick
import Kestrove.Ui

// The bottom bar: the version at the right edge, the status line between two
// stars, and under it the progress bar, drawn only while `progress_visible`.
Rectangle {
    id: footer

    property string app_version
    property string status_text
    property real progress: 0
    property bool progress_visible: false
    // clamp(progress / 100, 0, 1); a value that is not a number counts as 0.
    readonly property real progress_fraction: isNaN(progress) ? 0 : Math.min(Math.max(progress / 100, 0), 1)

    height: 58
    BoxLayout.fixed_height: 58
    color: Theme.bar

    Rectangle {
        objectName: "top_line"
        x: 0
        y: 0
        width: parent.width
        height: 1
        color: Theme.line
    }
    // Placed by formula, outside the footer's layout: its right edge 16 from
    // the bar's, centred in the bar's height.
    Text {
        objectName: "version_label"
        x: footer.width - width - 16
        y: (footer.height - height) * 0.5
        text: footer.app_version === "" ? "" : "v" + footer.app_version
        color: Theme.bronze
        font.family: Theme.font_alfa_slab_one
        font.pixelSize: 11
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    BoxLayout {
        objectName: "footer_column"
        anchors.fill: parent
        direction: BoxLayout.Column
        top_padding: 9
        bottom_padding: 0
        left_padding: 24
        right_padding: 24
        spacing: 6

        BoxLayout {
            objectName: "status_row"
            direction: BoxLayout.Row
            alignment: BoxLayout.Center
            spacing: 8

            Text {
                objectName: "left_star"
                text: footer.status_text === "" ? "" : "★"
                color: Theme.gold
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "status_line"
                text: footer.status_text
                color: Theme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "right_star"
                text: footer.status_text === "" ? "" : "★"
                color: Theme.gold
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        // The bar's reserved 9 px; the track is drawn there through the clip below.
        Item {
            id: progress_cell
            objectName: "progress_cell"
            BoxLayout.fixed_height: 9
        }
    }
    // A zero-size clip: while it clips, nothing inside shows; nothing moves either way.
    Item {
        objectName: "progress_clip"
        x: 0
        y: 0
        width: 0
        height: 0
        clip: !footer.progress_visible

        Rectangle {
            id: track
            objectName: "progress_track"
            x: progress_cell.x
            y: progress_cell.y
            width: progress_cell.width
            height: progress_cell.height
            radius: 4.5
            color: Theme.box
            border.width: 1
            border.color: Theme.line

            Rectangle {
                objectName: "progress_fill"
                x: 0
                y: 0
                width: track.width * footer.progress_fraction
                height: track.height
                radius: 4.5
                gradient: Theme.progress_fill
            }
        }
    }
}

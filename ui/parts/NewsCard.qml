import QtQuick
import Kestrove.Ui

// One news entry: the title wrapping beside its date, the body under them, a
// gap and a faint separator. As tall as its wrapped texts (header + body +
// 22); the list gives it its width. Everything shown comes from the server,
// so every text is plain text.
BoxLayout {
    id: card

    property int row_index: 0
    property string title
    property string date
    property string body

    direction: BoxLayout.Column
    spacing: 5
    // The list gives the card the focus while the player reads the news by
    // keys (NewsPanel.qml): a reader announces it by its title, with its body.
    Accessible.role: Accessible.ListItem
    Accessible.name: title
    Accessible.description: body
    Accessible.focusable: true
    // The list places the card by its own height: the sum of its fixed cells.
    height: minimum_height
    // The list reads that height as soon as the card is made, so the texts
    // are laid out at once rather than before the next frame, when the card
    // would grow under the list's feet.
    Component.onCompleted: lay_out_now()

    function lay_out_now() {
        card.ensurePolished()
        header_row.ensurePolished()
        card.ensurePolished()
    }

    BoxLayout {
        id: header_row
        objectName: "header_row"
        direction: BoxLayout.Row
        spacing: 12

        Text {
            objectName: "title"
            BoxLayout.horizontal_stretch: 1
            text: card.title
            color: Theme.gold
            font.family: Theme.font_bebas_neue
            font.pixelSize: 15
            font.letterSpacing: 0.5
            wrapMode: Text.WordWrap
            // A word longer than the title's width is cut at its edge, not drawn over the date.
            clip: true
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "date"
            text: card.date
            color: Theme.bronze
            font.family: Theme.font_inter
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 0.5
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Text {
        objectName: "body"
        text: card.body
        color: Theme.news_body
        font.family: Theme.font_bree_serif
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item {
        objectName: "gap"
        BoxLayout.fixed_height: 6
    }
    Rectangle {
        objectName: "separator"
        BoxLayout.fixed_height: 1
        // Gold under the card a player reads by keys, so sighted keyboard users see where they are.
        color: card.activeFocus ? Theme.gold : Theme.news_separator
    }
}

import QtQuick
import Kestrove.Ui

// The community statistics above the news: the heading between two bronze
// lines, four cards whose widths follow their figures and captions, and the
// ornament rule under them. Always 190 high.
BoxLayout {
    id: panel

    property string play_time
    property string stories
    property string missions
    property string money_spent

    direction: BoxLayout.Column
    spacing: 12
    height: 190
    BoxLayout.fixed_height: 190

    BoxLayout {
        objectName: "title_row"
        BoxLayout.fixed_height: 28
        direction: BoxLayout.Row
        spacing: 12

        Rectangle {
            objectName: "left_line"
            BoxLayout.fixed_height: 1
            color: Theme.bronze
        }
        Text {
            objectName: "heading"
            text: "ESTATÍSTICAS DO CONDADO"
            color: Theme.text
            font.family: Theme.font_bronco
            font.pixelSize: 21
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "right_line"
            BoxLayout.fixed_height: 1
            color: Theme.bronze
        }
    }
    BoxLayout {
        objectName: "card_row"
        BoxLayout.fixed_height: 118
        direction: BoxLayout.Row
        spacing: 10

        StatCard {
            objectName: "play_time_card"
            BoxLayout.horizontal_stretch: 1
            show_icon: true
            icon: Theme.pictures.stat_play_time
            value: panel.play_time
            label: "horas de RP"
        }
        StatCard {
            objectName: "stories_card"
            BoxLayout.horizontal_stretch: 1
            show_icon: true
            icon: Theme.pictures.stat_stories
            value: panel.stories
            label: "histórias"
        }
        StatCard {
            objectName: "missions_card"
            BoxLayout.horizontal_stretch: 1
            show_icon: true
            icon: Theme.pictures.stat_missions
            value: panel.missions
            label: "missões"
        }
        StatCard {
            objectName: "money_spent_card"
            BoxLayout.horizontal_stretch: 1
            show_icon: true
            icon: Theme.pictures.stat_money_spent
            value: "$" + panel.money_spent
            label: "gastos"
        }
    }
    OrnamentDivider {
        objectName: "divider"
    }
}

import QtQuick
import QtQuick.Window
import Kestrove.Ui

// Every embedded font with a Portuguese sample and every picture at the size
// the window shows it, for a person to look over.
Window {
    id: sheet

    width: 1560
    height: 1180
    color: Theme.background
    title: "Kestrove contact sheet"

    // What the program checks before it takes the picture.
    readonly property var families: [Theme.font_alegreya_sans, Theme.font_bronco, Theme.font_bebas_neue,
        Theme.font_rye, Theme.font_archivo_narrow, Theme.font_alfa_slab_one, Theme.font_inter,
        Theme.font_cinzel, Theme.font_bree_serif]
    readonly property var missing_families: families.filter(family => Qt.fontFamilies().indexOf(family) < 0)
    property int pictures_shown: 0
    property var broken_pictures: []

    component Shown: Image {
        fillMode: Image.PreserveAspectFit
        asynchronous: false
        onStatusChanged: {
            if (status === Image.Ready) sheet.pictures_shown += 1
            else if (status === Image.Error) sheet.broken_pictures = sheet.broken_pictures.concat([source])
        }
    }

    component Note: Text {
        color: Theme.muted
        font.pixelSize: 11
        textFormat: Text.PlainText
    }

    component Sample: Column {
        property string note
        property string family
        property int size
        property int weight: Font.Normal
        property real spacing_px: 0
        property color colour: Theme.text
        property string sample
        spacing: 2
        Note { text: parent.note }
        Text {
            text: parent.sample
            color: parent.colour
            font.family: parent.family
            font.pixelSize: parent.size
            font.weight: parent.weight
            font.letterSpacing: parent.spacing_px
            textFormat: Text.PlainText
        }
    }

    component Button: Rectangle {
        property url icon
        property string label
        width: 190
        height: 48
        radius: 4
        color: Theme.box
        border.width: 1
        border.color: Theme.line
        Shown {
            x: 12; y: 11; width: 26; height: 26
            source: parent.icon
        }
        Text {
            x: 48; height: 48
            verticalAlignment: Text.AlignVCenter
            text: parent.label
            color: Theme.text
            font.family: Theme.font_archivo_narrow
            font.pixelSize: 15
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
    }

    component StatCard: Rectangle {
        property url icon
        property string value
        property string label
        width: 180
        height: 120
        radius: 4
        color: Theme.box
        border.width: 1
        border.color: Theme.line
        Shown {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10; width: 36; height: 36
            source: parent.icon
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 52
            text: parent.value
            color: Theme.gold
            font.family: Theme.font_alfa_slab_one
            font.pixelSize: 24
            textFormat: Text.PlainText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 90
            text: parent.label
            color: Theme.bronze
            font.family: Theme.font_cinzel
            font.pixelSize: 12
            textFormat: Text.PlainText
        }
    }

    // Fonts, at the sizes the window uses them.
    Column {
        x: 20; y: 16; width: 520
        spacing: 10
        Sample { note: "Alegreya Sans 15/600 (default family; ★ ◆ from DejaVu Sans, 🤠 from Noto Color Emoji)"
            family: Theme.font_alegreya_sans; size: 15; weight: Font.DemiBold
            sample: "★ Pronto. Bom jogo, parceiro! ◆ ★ ◆ – × … — 🤠" }
        Sample { note: "Alegreya Sans Medium 15/500"
            family: Theme.font_alegreya_sans; size: 15; weight: Font.Medium
            sample: "Atualização não está mais disponível. Ação, coração!" }
        Sample { note: "Bronco Personal Use → " + Theme.font_bronco + " 35 and 21"
            family: Theme.font_bronco; size: 35; sample: "BEM-VINDO, JOÃO!" }
        Sample { note: ""; family: Theme.font_bronco; size: 21; sample: "NOTÍCIAS DO CONDADO · ESTATÍSTICAS DO CONDADO" }
        Sample { note: "Bebas Neue 20, letter spacing 2"
            family: Theme.font_bebas_neue; size: 20; spacing_px: 2; colour: Theme.red
            sample: "SEU VELHO OESTE COMEÇA AQUI" }
        Sample { note: "Rye 44"; family: Theme.font_rye; size: 44; colour: Theme.gold; sample: "JOGAR · Ação" }
        Sample { note: "Archivo Narrow 15 (weight 500 shows the regular face)"
            family: Theme.font_archivo_narrow; size: 15; weight: Font.Medium
            sample: "Instalar chat de voz · Limpar cache do RedM · Sim, limpar" }
        Sample { note: "Alfa Slab One 11 and 24"; family: Theme.font_alfa_slab_one; size: 11; colour: Theme.bronze
            sample: "v1.1.0 · versão atualizada" }
        Sample { note: ""; family: Theme.font_alfa_slab_one; size: 24; colour: Theme.gold; sample: "12.345 · R$ 9.870" }
        Sample { note: "Inter 12/500"; family: Theme.font_inter; size: 12; weight: Font.Medium; colour: Theme.bronze
            sample: "42 / 128 jogadores online · 12/03/2025 · servidor offline" }
        Sample { note: "Cinzel 13"; family: Theme.font_cinzel; size: 13; colour: Theme.bronze
            sample: "horas de RP · histórias · missões · gastos" }
        Sample { note: "Bree Serif 14"; family: Theme.font_bree_serif; size: 14; colour: Theme.news_body
            sample: "A diligência chegou à cidade; o xerife convocou\numa reunião às três horas. Não faltem!" }
        Sample { note: "Enriqueta 11/600 and 14/600 (not embedded: system fallback)"
            family: Theme.font_enriqueta; size: 11; weight: Font.DemiBold; spacing_px: 3; colour: Theme.red
            sample: "★ ROLEPLAY ★" }
        Sample { note: ""; family: Theme.font_enriqueta; size: 14; weight: Font.DemiBold
            sample: "Chat de voz: Instalado (3.6.2) — SaltyChat não encontrado" }
    }

    // The news strip as the news panel shows it: 220 high, faded, shaded.
    Item {
        x: 20; y: 930; width: 524; height: 220
        clip: true
        Note { y: -16; text: "news strip: 220 high, cover, opacity 0.55, shade" }
        Image {
            anchors.fill: parent
            source: Theme.pictures.news_strip
            fillMode: Image.PreserveAspectCrop
            opacity: 0.55
            onStatusChanged: if (status === Image.Ready) sheet.pictures_shown += 1
        }
        Rectangle { anchors.fill: parent; gradient: Theme.news_strip_shade }
    }

    // The window's ground: background picture, both shades and the frame.
    Item {
        x: 560; y: 16; width: 980; height: 760
        clip: true
        Image {
            anchors.fill: parent
            source: Theme.pictures.background
            fillMode: Image.PreserveAspectCrop
            onStatusChanged: if (status === Image.Ready) sheet.pictures_shown += 1
        }
        Rectangle { anchors.fill: parent; gradient: Theme.background_shade_horizontal }
        Rectangle { anchors.fill: parent; gradient: Theme.background_shade_vertical }
        Rectangle { anchors.fill: parent; color: "transparent"; border.width: 1; border.color: Theme.window_frame }
        Rectangle {
            width: 980; height: 58
            color: Theme.bar
            Rectangle { y: 57; width: 980; height: 1; color: Theme.line }
            Rectangle {
                x: 14; y: 9; width: 40; height: 40
                radius: 4
                color: Theme.gold
                border.width: 2
                border.color: Theme.dark_border
                Shown { x: 5; y: 5; width: 30; height: 30; fillMode: Image.Stretch; source: Theme.pictures.logo }
            }
            Text {
                x: 66; y: 6
                text: "KESTROVE"
                color: Theme.text
                font.family: Theme.font_bronco
                font.pixelSize: 25
                textFormat: Text.PlainText
            }
            Text {
                x: 66; y: 36
                text: "★ ROLEPLAY ★"
                color: Theme.red
                font.family: Theme.font_enriqueta
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 3
                textFormat: Text.PlainText
            }
        }
        Note { x: 200; y: 70; text: "background: whole window, cover, under both shades" }
    }

    // Pictures at the sizes the window shows them.
    Column {
        x: 560; y: 790
        spacing: 12
        Row {
            spacing: 16
            Column {
                spacing: 4
                Note { text: "window icon 96 and 32" }
                Row {
                    spacing: 8
                    Shown { width: 96; height: 96; source: Theme.pictures.window_icon }
                    Shown { width: 32; height: 32; source: Theme.pictures.window_icon }
                }
            }
            Column {
                spacing: 4
                Note { text: "PLAY: horse 58, contain" }
                Rectangle {
                    width: 300; height: 90
                    radius: 6
                    color: Theme.gold
                    border.width: 2
                    border.color: Theme.dark_border
                    Text {
                        x: 24; height: 90
                        verticalAlignment: Text.AlignVCenter
                        text: "★"
                        color: Theme.dark_text
                        font.pixelSize: 22
                    }
                    Text {
                        x: 60; height: 90
                        verticalAlignment: Text.AlignVCenter
                        text: "JOGAR"
                        color: Theme.dark_text
                        font.family: Theme.font_rye
                        font.pixelSize: 44
                        font.letterSpacing: 1
                    }
                    Shown { x: 226; y: 16; width: 58; height: 58; source: Theme.pictures.play_horse }
                }
            }
            Column {
                spacing: 4
                Note { text: "voice-chat row: icon 24" }
                Rectangle {
                    width: 390; height: 44
                    radius: 4
                    color: Theme.box
                    border.width: 1
                    border.color: Theme.line
                    Shown { x: 12; y: 10; width: 24; height: 24; source: Theme.pictures.voice_row }
                    Text {
                        x: 46; height: 44
                        verticalAlignment: Text.AlignVCenter
                        text: "Chat de voz: Instalado"
                        color: Theme.text
                        font.family: Theme.font_enriqueta
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Rectangle { x: 366; y: 18; width: 8; height: 8; radius: 4; color: Theme.green }
                }
            }
        }
        Row {
            spacing: 8
            Button { icon: Theme.pictures.voice_button; label: "Instalar chat de voz" }
            Button { icon: Theme.pictures.teamspeak; label: "Abrir TeamSpeak" }
            Button { icon: Theme.pictures.dashboard; label: "Dashboard" }
            Button { icon: Theme.pictures.site; label: "Site oficial" }
            Button { icon: Theme.pictures.cache_clean; label: "Limpar cache do RedM" }
        }
        Row {
            spacing: 8
            StatCard { icon: Theme.pictures.stat_play_time; value: "1.234"; label: "horas de RP" }
            StatCard { icon: Theme.pictures.stat_stories; value: "567"; label: "histórias" }
            StatCard { icon: Theme.pictures.stat_missions; value: "8.910"; label: "missões" }
            StatCard { icon: Theme.pictures.stat_money_spent; value: "$ 42.000"; label: "gastos" }
            Rectangle {
                width: 222; height: 120
                radius: 4
                color: Theme.box
                border.width: 1
                border.color: Theme.line
                Shown { anchors.horizontalCenter: parent.horizontalCenter; y: 10; width: 56; height: 56; source: Theme.pictures.teamspeak }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 72
                    text: "Nenhuma notícia"
                    color: Theme.text
                    font.family: Theme.font_cinzel
                    font.pixelSize: 14
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 94
                    text: "Volte mais tarde, parceiro…"
                    color: Theme.muted
                    font.family: Theme.font_alegreya_sans
                    font.pixelSize: 12
                }
            }
        }
    }
}

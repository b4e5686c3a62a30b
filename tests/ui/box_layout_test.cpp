// The BoxLayout element and DynamicSlot in scenes of their own: what becomes
// a cell, what a cell asks for, and that the places follow every change.
#include <QPointer>
#include <QQmlProperty>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>
#include <vector>

#include "box_layout.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::find_item;
using testing::place_of;
using testing::Scene;

// Wraps a test's QML in a 980 x 760 root Item with id root, so each body can bind to root's
// properties and the test can set them through s.root().
QByteArray scene(const QByteArray& body)
{
    return "import QtQuick\nimport Kestrove.Ui\nItem {\n id: root\n width: 980; height: 760\n" + body + "\n}\n";
}

// Worked numbers for this row: the paddings leave an inner band 60 − 4 − 6 = 50 high starting at y
// 4, and cells follow from x 10 with 8 between them, the last ending at 500 − 20 = 480.
TEST(BoxLayoutElement, PlacesFixedTextAndStretchingCellsAlongAndAcross)
{
    Scene s(scene(R"qml(
        BoxLayout {
            objectName: "row"; width: 500; height: 60
            left_padding: 10; right_padding: 20; top_padding: 4; bottom_padding: 6; spacing: 8
            Rectangle { objectName: "box"; BoxLayout.fixed_width: 40; BoxLayout.fixed_height: 30 }
            Text { objectName: "text"; text: "KESTROVE"; font.pixelSize: 20 }
            Item { objectName: "spacer" }
            Rectangle { objectName: "end"; BoxLayout.fixed_width: 38 }
        })qml"));
    QQuickItem* text = s.item("text");
    // The expected width is the text's natural width rounded up to a whole pixel, with any excess
    // under 1e-4 ignored, so a width that is whole but for float noise is not bumped up by one.
    const double natural = std::ceil(text->implicitWidth() - 1e-4);
    // A fixed 30 in the 50 band leaves 20, split 10 above and 10 below, so the box sits at y 14.
    EXPECT_EQ(place_of(s.item("box")), QRectF(10, 4 + (50 - 30) / 2.0, 40, 30));  // centred across
    // The text starts after 10 padding, the 40 box and 8 spacing; with no fixed height it fills
    // the whole 50 band.
    EXPECT_EQ(place_of(text), QRectF(58, 4, natural, 50));                        // spans across
    // The spacer starts at 58 + natural + 8 and stops 8 before the end cell, so its width is 442 −
    // 8 − (66 + natural) = 368 − natural.
    EXPECT_EQ(place_of(s.item("spacer")), QRectF(66 + natural, 4, 368 - natural, 50));
    // The end cell's fixed 38 ends at the right padding: 500 − 20 − 38 = 442.
    EXPECT_EQ(place_of(s.item("end")), QRectF(442, 4, 38, 50));
    // Placed once, the box stays quiet until an input changes.
    EXPECT_FALSE(QQuickTest::qIsPolishScheduled(s.window()));

    // A longer text is a changed input: the spacer gives up what the text takes.
    text->setProperty("text", "KESTROVE ROLEPLAY");
    // Settling lets the polish that the text change scheduled run, so the places read below are
    // the redone ones.
    s.settle();
    const double longer = std::ceil(text->implicitWidth() - 1e-4);
    EXPECT_GT(longer, natural);
    // Only the spacer absorbs the longer text, so the end cell stays at 442.
    EXPECT_EQ(place_of(s.item("spacer")).x(), 66 + longer);
    EXPECT_EQ(place_of(s.item("end")).x(), 442);
}

TEST(BoxLayoutElement, AnEmptySlotTakesNoCellAndNoSpacing)
{
    Scene s(scene(R"qml(
        property bool shown: false
        BoxLayout {
            objectName: "column"; width: 390; height: 600; direction: BoxLayout.Column; spacing: 9
            Item { objectName: "first"; BoxLayout.fixed_height: 20 }
            DynamicSlot {
                objectName: "slot"; condition: root.shown
                sourceComponent: Component { Rectangle { objectName: "dialog"; BoxLayout.fixed_height: 177 } }
            }
            Item { objectName: "second"; BoxLayout.fixed_height: 44 }
            Repeater { model: 2; delegate: Item { objectName: "repeated" + index; BoxLayout.fixed_height: 48 } }
            Item { objectName: "filler" }
        })qml"));
    // The hidden slot adds neither a cell nor a gap: second follows first at 20 + 9 = 29, and the
    // filler starts at 196 and takes the remaining 600 − 196 = 404.
    EXPECT_EQ(place_of(s.item("second")), QRectF(0, 29, 390, 44));
    // The Repeater itself takes no cell; only its delegates are placed, at 29 + 44 + 9 = 82 and 82
    // + 48 + 9 = 139.
    EXPECT_EQ(place_of(s.item("repeated0")), QRectF(0, 82, 390, 48));
    EXPECT_EQ(place_of(s.item("repeated1")), QRectF(0, 139, 390, 48));
    EXPECT_EQ(place_of(s.item("filler")), QRectF(0, 196, 390, 404));

    s.root()->setProperty("shown", true);
    s.settle();
    // Once shown, the slot takes a 177 cell at 29, and its instance fills it from the slot's own
    // origin.
    EXPECT_EQ(place_of(s.item("slot")), QRectF(0, 29, 390, 177));
    EXPECT_EQ(place_of(s.item("dialog")), QRectF(0, 0, 390, 177));
    EXPECT_EQ(place_of(s.item("second")).y(), 29 + 177 + 9);
    // Everything after the slot moves down by 177 plus one more 9 of spacing, 186 in all, which
    // the filler gives up.
    EXPECT_EQ(place_of(s.item("filler")), QRectF(0, 196 + 186, 390, 404 - 186));

    auto* column = qobject_cast<BoxLayout*>(s.item("column"));
    // Six cells give five gaps; the filler, which asks for no size, adds nothing to the minimum.
    EXPECT_EQ(column->minimum_height(), 20 + 177 + 44 + 48 + 48 + 5 * 9);
    s.root()->setProperty("shown", false);
    s.settle();
    EXPECT_EQ(place_of(s.item("second")).y(), 29);
    // Hidden again, the slot's 177 and its gap leave the minimum.
    EXPECT_EQ(column->minimum_height(), 20 + 44 + 48 + 48 + 4 * 9);
}

TEST(BoxLayoutElement, RepeatedCellsFollowTheirModel)
{
    Scene s(scene(R"qml(
        property var rows: ["a", "b", "c"]
        BoxLayout {
            objectName: "list"; width: 488; height: 500; direction: BoxLayout.Column
            alignment: BoxLayout.Start; spacing: 12
            Repeater {
                model: root.rows
                delegate: Item { objectName: "card_" + modelData; BoxLayout.fixed_height: 40 + 10 * index }
            }
        })qml"));
    // Start alignment packs the cards from the top: heights 40, 50 and 60 land at y 0, 40 + 12 =
    // 52 and 52 + 50 + 12 = 114.
    EXPECT_EQ(place_of(s.item("card_a")), QRectF(0, 0, 488, 40));
    EXPECT_EQ(place_of(s.item("card_b")), QRectF(0, 52, 488, 50));
    EXPECT_EQ(place_of(s.item("card_c")), QRectF(0, 114, 488, 60));
    // Replacing the model drops the old delegates and makes two new ones, whose indexes 0 and 1
    // give heights 40 and 50.
    s.root()->setProperty("rows", QStringList{"x", "y"});
    s.settle();
    EXPECT_EQ(testing::find_item(s.root(), "card_a"), nullptr);
    EXPECT_EQ(place_of(s.item("card_y")), QRectF(0, 52, 488, 50));
    // Two cells and one gap make the new minimum.
    EXPECT_EQ(qobject_cast<BoxLayout*>(s.item("list"))->minimum_height(), 40 + 12 + 50);
}

TEST(BoxLayoutElement, NestedBoxesAndComponentsOfferTheirOwnConstraints)
{
    Scene s(scene(R"qml(
        BoxLayout {
            objectName: "outer"; width: 600; height: 100; spacing: 10
            BoxLayout {
                objectName: "badge"; spacing: 6
                Rectangle { BoxLayout.fixed_width: 8; BoxLayout.fixed_height: 8; BoxLayout.horizontal_stretch: 1 }
                Item { objectName: "badge_text"; BoxLayout.minimum_width: 100; BoxLayout.preferred_width: 100
                       BoxLayout.horizontal_stretch: 0 }
            }
            Item { objectName: "spacer" }
            // A component whose root is decoration forwards its inner box's needs.
            Rectangle {
                objectName: "framed"
                BoxLayout.needs_from: inner
                BoxLayout {
                    id: inner; anchors.fill: parent; left_padding: 14; right_padding: 14; spacing: 12
                    Rectangle { BoxLayout.fixed_width: 26; BoxLayout.horizontal_stretch: 0 }
                    Item { BoxLayout.minimum_width: 50; BoxLayout.preferred_width: 80; BoxLayout.horizontal_stretch: 0 }
                }
            }
        })qml"));
    auto* badge = qobject_cast<BoxLayout*>(s.item("badge"));
    // The badge's minimum is 8 + 6 + 100: the dot, the spacing and the text's minimum.
    EXPECT_EQ(badge->minimum_width(), 114);
    EXPECT_EQ(badge->implicitWidth(), 114);
    EXPECT_EQ(badge->maximum_width(), layout::unbounded);
    // Badge and spacer both stretch 1: they split the free width; the framed
    // box (stretch 0) keeps its preferred 28 + 26 + 12 + 80.
    const double free = 600 - 20 - 114 - 146;
    EXPECT_EQ(place_of(s.item("badge")), QRectF(0, 0, 114 + free / 2, 100));
    // The spacer starts after the badge's 114 + 160 and 10 of spacing, at 284 = 124 + 160.
    EXPECT_EQ(place_of(s.item("spacer")), QRectF(124 + free / 2, 0, free / 2, 100));
    // The framed box ends at the outer edge: 600 − 146 = 454.
    EXPECT_EQ(place_of(s.item("framed")), QRectF(454, 0, 146, 100));
    // Inside the badge the dot keeps 8 and the text takes the rest.
    EXPECT_EQ(place_of(s.item("badge_text")), QRectF(14, 0, 100 + free / 2, 100));
}

TEST(BoxLayoutElement, TextsAskForTheirNaturalSizeAndMayShrinkWhenElidedOrWrapped)
{
    Scene s(scene(R"qml(
        BoxLayout {
            objectName: "row"; width: 200; height: 40
            Text { objectName: "elided"; text: "Instalar chat de voz (TeamSpeak + SaltyChat)"; elide: Text.ElideRight
                   font.pixelSize: 15 }
            Text { objectName: "wrapped"; text: "Notícia com um título longo"; wrapMode: Text.WordWrap
                   font.pixelSize: 15 }
            Text { objectName: "plain"; text: "JOGAR"; font.pixelSize: 15 }
        })qml"));
    // cell_of gives the constraints a child's cell was made with; the lambda copies them out by
    // object name.
    const auto cell = [&](const char* name) { return *BoxLayout::cell_of(s.item(name)); };
    QQuickItem* elided = s.item("elided");
    EXPECT_LT(cell("elided").horizontal.minimum, 20);  // down to the ellipsis
    EXPECT_EQ(cell("elided").horizontal.preferred, std::ceil(elided->implicitWidth() - 1e-4));
    // Word wrap lets this text shrink to nothing along the row.
    EXPECT_EQ(cell("wrapped").horizontal.minimum, 0);
    // A plain text can't shrink below its natural width and does not stretch.
    EXPECT_EQ(cell("plain").horizontal.minimum, s.item("plain")->implicitWidth());
    EXPECT_EQ(cell("plain").horizontal.stretch, 0);
    // Across the row, the minimum is the natural height rounded up in the same way as the widths.
    EXPECT_EQ(cell("plain").vertical.minimum, std::ceil(s.item("plain")->implicitHeight() - 1e-4));
    // Too little room: the plain text keeps its width, the others shrink.
    EXPECT_NEAR(place_of(s.item("plain")).width(), s.item("plain")->implicitWidth(), 1e-6);
    EXPECT_LT(place_of(elided).width(), elided->implicitWidth());
    // The elided text reports itself truncated once it is given less than its natural width.
    EXPECT_TRUE(elided->property("truncated").toBool());
}

TEST(BoxLayoutElement, TheSlotsOwnValuesOverrideThoseOfItsItem)
{
    Scene s(scene(R"qml(
        BoxLayout {
            width: 300; height: 300; direction: BoxLayout.Column
            Loader {
                objectName: "slot"; BoxLayout.fixed_height: 48
                sourceComponent: Component { Item { objectName: "inside"; BoxLayout.fixed_height: 120 } }
            }
            Item { objectName: "after"; BoxLayout.fixed_height: 10 }
            Item { objectName: "left_alone"; BoxLayout.ignored: true; x: 5; y: 7; width: 1; height: 2 }
        })qml"));
    // The Loader's own fixed 48 wins over the 120 its item asks for, and the item is sized to the
    // Loader's cell.
    EXPECT_EQ(place_of(s.item("slot")), QRectF(0, 0, 300, 48));
    EXPECT_EQ(place_of(s.item("inside")), QRectF(0, 0, 300, 48));
    // With no spacing set, the next cell starts right at 48.
    EXPECT_EQ(place_of(s.item("after")).y(), 48);
    // An ignored item keeps the geometry it set for itself and takes no cell.
    EXPECT_EQ(place_of(s.item("left_alone")), QRectF(5, 7, 1, 2));
}

TEST(DynamicSlot, MakesAFreshInstanceEachTimeAndAppliesAClickOnlyAfterItsHandler)
{
    Scene s(scene(R"qml(
        property bool confirm: false
        property bool instance_alive_in_handler: false
        BoxLayout {
            width: 390; height: 200; direction: BoxLayout.Column
            DynamicSlot {
                id: button_slot; objectName: "button_slot"; condition: !root.confirm
                sourceComponent: Component {
                    Rectangle {
                        objectName: "button"; BoxLayout.fixed_height: 48
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                root.confirm = true
                                root.instance_alive_in_handler = button_slot.item !== null
                            }
                        }
                    }
                }
            }
            DynamicSlot {
                objectName: "confirm_slot"; condition: root.confirm
                sourceComponent: Component { Rectangle { objectName: "question"; BoxLayout.fixed_height: 48 } }
            }
        })qml"));
    // The QPointer turns null once the instance is deleted, which shows that the slot destroyed
    // it.
    QPointer<QQuickItem> first = s.item("button");
    // Setting an undeclared property adds a dynamic property to this instance only, so a later
    // instance without it must be a different object.
    first->setProperty("marked", true);
    testing::click(s.window(), testing::centre_of(first));
    // The handler had already cleared the slot's condition, yet the slot still held its instance:
    // the swap waits until the handler has returned.
    EXPECT_TRUE(s.root()->property("instance_alive_in_handler").toBool());
    s.settle();
    EXPECT_TRUE(first.isNull());
    // Measured against the root, the question takes the top of the column once the button is gone.
    EXPECT_EQ(place_of(s.item("question"), s.root()), QRectF(0, 0, 390, 48));

    // Back and forth before the next settle leaves the instance alone.
    QPointer<QQuickItem> question = s.item("question");
    s.root()->setProperty("confirm", false);
    s.root()->setProperty("confirm", true);
    s.settle();
    // The condition ended where it began, so the slot keeps the very same question instance.
    EXPECT_EQ(s.item("question"), question.data());

    s.root()->setProperty("confirm", false);
    s.settle();
    QQuickItem* second = s.item("button");
    EXPECT_TRUE(question.isNull());
    EXPECT_FALSE(second->property("marked").isValid());  // a new instance from its defaults
}

TEST(DynamicSlot, AppliesEveryChangeOfOneHandlerTogetherAndPassesOverASlotGoneMeanwhile)
{
    Scene s(scene(R"qml(
        property bool confirm: false
        property bool extra: false
        BoxLayout {
            objectName: "column"; width: 390; height: 200; direction: BoxLayout.Column
            DynamicSlot {
                objectName: "button_slot"; condition: !root.confirm
                sourceComponent: Component { Rectangle { objectName: "button"; BoxLayout.fixed_height: 48 } }
            }
            DynamicSlot {
                objectName: "confirm_slot"; condition: root.confirm
                sourceComponent: Component { Rectangle { objectName: "question"; BoxLayout.fixed_height: 48 } }
            }
            DynamicSlot {
                objectName: "doomed_slot"; condition: root.extra
                sourceComponent: Component { Rectangle { BoxLayout.fixed_height: 20 } }
            }
        })qml"));
    auto* column = qobject_cast<BoxLayout*>(s.item("column"));
    // At first only the button slot is shown, so the column needs just its 48.
    ASSERT_EQ(column->minimum_height(), 48);
    std::vector<double> heights;
    const QObject watching;  // ends the watch before `heights` goes
    // Records the minimum the column needs each time it announces a change, including any state in
    // between the two swaps.
    QObject::connect(column, &BoxLayout::constraints_changed, &watching,
                     [&] { heights.push_back(column->minimum_height()); });
    // One pass swaps the button for the question; the next swaps them back.
    for (const bool confirm : {true, false}) {
        heights.clear();
        s.root()->setProperty("confirm", confirm);
        s.settle();
        EXPECT_NE(s.item(confirm ? "question" : "button"), nullptr);
        // The new instance comes first, so the column never holds less than one.
        ASSERT_FALSE(heights.empty()) << "confirm " << confirm << ": the column never told of its change";
        for (const double height : heights) EXPECT_GE(height, 48) << "confirm " << confirm;
        // Once settled, only one 48 cell remains.
        EXPECT_EQ(heights.back(), 48) << "confirm " << confirm;
        EXPECT_EQ(column->minimum_height(), 48);
    }

    // A slot deleted while its change waits is no fault of the others.
    s.root()->setProperty("extra", true);
    s.root()->setProperty("confirm", true);
    // The doomed slot is deleted after its condition changed but before its queued change is
    // applied.
    delete s.item("doomed_slot");
    s.settle();
    EXPECT_EQ(find_item(s.root(), "doomed_slot"), nullptr);
    // The queued swap of the other two slots still completes.
    EXPECT_NE(s.item("question"), nullptr);
    EXPECT_EQ(find_item(s.root(), "button"), nullptr);
}

}  // namespace
}  // namespace kestrove

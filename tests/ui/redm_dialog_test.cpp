// The RedM-not-found dialog in the live window offscreen: where it stands and
// what it pushes down, the places of its rows from the wrapped title, the
// text "Salvar" hands over, its field's menu, and a fresh field each time.
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTextOption>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "box_layout.h"
#include "dialog_fixture.h"

namespace kestrove {
namespace {

using namespace testing;

class RedmDialog : public DialogWindow {
protected:
    QQuickItem* show_dialog()
    {
        // The flag is the only thing raised here; the settle lets the window react before the slot
        // is read. A missing dialog is only recorded as a failure and nullptr is still returned,
        // so each caller asserts on the result before using it.
        w.model().set_redm_missing(true);
        w.settle();
        QQuickItem* dialog = in_slot("redm_dialog_slot");
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    QQuickItem* field() const { return w.item("path_field"); }
    QString field_text() const { return field()->property("text").toString(); }
    // Clicking the field's centre is how each test gives it focus before keys or text go in.
    void focus_field() { click(w.quick(), centre_of(field())); }
    // Select-all then Delete empties the field through the keyboard, so the next typed text starts
    // from nothing, whatever the last round left behind.
    void clear_field()
    {
        focus_field();
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Delete);
    }
    void right_click(QQuickItem* item)
    {
        QTest::mouseClick(w.quick(), Qt::RightButton, {}, centre_of(item).toPoint());
        w.settle();
    }
    // Menu items are searched from the window's content item rather than from the field, because
    // the tests find them there and not among the field's children.
    QQuickItem* menu_item(const char* name) const { return find_item(w.quick()->contentItem(), name); }
    // Visibility of the copy item stands for the whole menu: absent or hidden counts as closed.
    bool menu_open() const
    {
        const QQuickItem* item = menu_item("copy_item");
        return item && item->isVisible();
    }
    // Choosing waits until the menu has closed, so the field's text and the clipboard are read
    // only after the chosen action is done.
    void choose(const char* name)
    {
        click(w.quick(), centre_of(menu_item(name)));
        ASSERT_TRUE(settle_until(w.quick(), [&] { return !menu_open(); }));
    }
};

// The six rows below the dialog are measured first, so each can be compared with its own place
// once the dialog is in and again once it has gone.
TEST_F(RedmDialog, StandsBelowPlayAndMovesTheLowerColumnDownByItsHeightPlusNine)
{
    const char* lower[] = {"voice_row", "voice_button", "teamspeak_button", "cache_button_slot", "dash_button",
                           "site_button"};
    std::vector<QRectF> before;
    for (const char* name : lower) before.push_back(w.place(name, "left_column"));
    EXPECT_EQ(in_slot("redm_dialog_slot"), nullptr);

    QQuickItem* dialog = show_dialog();
    ASSERT_NE(dialog, nullptr);
    const double d = dialog->height();
    const QRectF gap = w.place("gap_below_play", "left_column");
    // The dialog sits 9 below the gap under Play, spans the column's 390 width and keeps its own
    // height d.
    EXPECT_EQ(place_of(dialog, w.item("left_column")), QRectF(0, gap.bottom() + 9, 390, d));
    for (std::size_t i = 0; i < std::size(lower); ++i)
        EXPECT_EQ(w.place(lower[i], "left_column"), before[i].translated(0, d + 9)) << lower[i];

    w.model().set_redm_missing(false);
    w.settle();
    EXPECT_EQ(in_slot("redm_dialog_slot"), nullptr);
    for (std::size_t i = 0; i < std::size(lower); ++i)
        EXPECT_EQ(w.place(lower[i], "left_column"), before[i]) << lower[i] << " after the dialog went";
}

TEST_F(RedmDialog, ItsRowsStandWhereTheWrappedTitleLeavesThem)
{
    QQuickItem* dialog = show_dialog();
    ASSERT_NE(dialog, nullptr);
    const QQuickItem* title = w.item("redm_title");
    EXPECT_EQ(title->property("lineCount").toInt(), 1);  // the title fits on one line
    // Every vertical place below is built from the title's natural height h, so the checks hold
    // for whatever height the font gives.
    const double h = natural_height(title);
    // H = 12 top margin + (h + 24) title box + 8 + 48 path row + 8 + 48 download button + 12
    // bottom margin = h + 160.
    const double H = h + 160;
    const auto at = [&](const char* name, const char* ancestor) { return w.place(name, ancestor); };

    EXPECT_EQ(place_of(dialog, nullptr).size(), QSizeF(390, H));
    // The title box begins at 12 and is h + 24 tall, so it ends at h + 36; the path row starts 8
    // below that, at h + 44.
    EXPECT_EQ(at("redm_title", "redm_dialog"), QRectF(12, 12, 366, h + 24));
    EXPECT_EQ(at("redm_path_row", "redm_dialog"), QRectF(12, h + 44, 366, 48));
    // Field 268 wide, an 8 gap, then the 90-wide button at 276: together the 366 inner width,
    // which is 390 less 12 on each side.
    EXPECT_EQ(at("path_field", "redm_path_row"), QRectF(0, 0, 268, 48));
    EXPECT_EQ(at("save_button", "redm_path_row"), QRectF(276, 0, 90, 48));
    EXPECT_EQ(at("download_button", "redm_dialog"), QRectF(12, h + 100, 366, 48));
    // 32 between the title's text and the path row; 12 under the download button.
    EXPECT_EQ(at("redm_path_row", "redm_dialog").top() - (12 + h), 32);
    EXPECT_EQ(H - at("download_button", "redm_dialog").bottom(), 12);

    // The glyph buttons: "◆" at 14, the label from 12 further to 14 before the edge.
    for (const char* name : {"save_button", "download_button"}) {
        const QQuickItem* button = w.item(name);
        const QQuickItem* glyph = child_named(button, "glyph_slot");
        const double g = natural_width(glyph);
        EXPECT_EQ(place_of(glyph, button), QRectF(14, 0, g, 48)) << name;
        // The label starts at 14 + g + 12 = 26 + g and is width − 40 − g wide, so its right edge
        // stands 14 before the button's; on the 366-wide download button with g = 10 it spans 36
        // to 352.
        EXPECT_EQ(place_of(child_named(button, "label"), button), QRectF(26 + g, 0, button->width() - 40 - g, 48))
            << name;
        EXPECT_EQ(glyph->property("item").value<QObject*>()->property("text").toString(), QString("◆")) << name;
        // Neither button has an icon, only the glyph.
        EXPECT_EQ(child_named(button, "icon_slot")->property("item").value<QObject*>(), nullptr) << name;
    }

    // What the box reports to the column: fixed H, preferring H - 24, at least 282 wide.
    const auto cell = BoxLayout::cell_of(w.item("redm_dialog_slot"));
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->vertical.minimum, H);
    EXPECT_EQ(cell->vertical.maximum, H);
    // Minimum and maximum both pin the height to H, while the preferred height is 24 less.
    EXPECT_EQ(cell->vertical.preferred, H - 24);
    EXPECT_EQ(cell->horizontal.minimum, 282);
}

TEST_F(RedmDialog, ItsLookIsTheRedBoxTheRedTitleAndTheStandardField)
{
    QQuickItem* dialog = show_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(colour_of(dialog), box_colour);
    EXPECT_EQ(colour_of(dialog, "border.color"), red_colour);
    EXPECT_EQ(dialog->property("radius").toDouble(), 4);
    const QQuickItem* title = w.item("redm_title");
    EXPECT_EQ(title->property("text").toString(), QString("RedM não encontrado neste computador."));
    EXPECT_EQ(colour_of(title), red_colour);
    const QFont title_font = title->property("font").value<QFont>();
    EXPECT_EQ(title_font.pixelSize(), 14);
    EXPECT_EQ(title_font.weight(), QFont::DemiBold);
    EXPECT_EQ(title->property("wrapMode").toInt(), int(QTextOption::WordWrap));

    const QQuickItem* path = field();
    EXPECT_TRUE(path->inherits("QQuickTextField"));
    EXPECT_EQ(path->property("placeholderText").toString(), QString("Caminho do RedM.exe"));
    EXPECT_EQ(field_text(), QString());
    const QFont typed = path->property("font").value<QFont>();
    EXPECT_EQ(typed.pixelSize(), 12);
    EXPECT_EQ(typed.family(), QString("Alegreya Sans"));
    EXPECT_TRUE(path->isEnabled());
    EXPECT_FALSE(path->property("readOnly").toBool());
    EXPECT_EQ(path->property("echoMode").toInt(), 0);  // normal, no masking
}

TEST_F(RedmDialog, ThePlaceholderIsDrawnAtTheToolkitsDefaultSizeAndTheTypedTextAt12)
{
    // What the toolkit gives a standard field that asks for no font; its
    // window goes before the launcher's takes the keys.
    const QFontInfo default_size = [] {
        // The probe scene lives only inside this lambda, so only its measured font outlives it.
        const Scene standard("import QtQuick\nimport QtQuick.Controls\nItem { TextField { objectName: \"standard\" } }");
        return QFontInfo(standard.item("standard")->property("font").value<QFont>());
    }();
    // If the default were 12 the test could not tell the placeholder's size from the typed text's,
    // so it stops here instead of passing for the wrong reason.
    ASSERT_NE(default_size.pixelSize(), 12);
    ASSERT_NE(show_dialog(), nullptr);

    const QQuickItem* placeholder = nullptr;
    // The placeholder is found by its type among the field's children.
    for (const QQuickItem* child : field()->childItems())
        if (child->inherits("QQuickPlaceholderText")) placeholder = child;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->property("text").toString(), QString("Caminho do RedM.exe"));
    EXPECT_TRUE(placeholder->isVisible());
    const QFont shown = placeholder->property("font").value<QFont>();
    EXPECT_EQ(QFontInfo(shown).pixelSize(), default_size.pixelSize());
    EXPECT_EQ(shown.family(), QString("Alegreya Sans"));
    // The placeholder's line is as tall as that size makes it, not as 12 px would.
    EXPECT_EQ(placeholder->implicitHeight(), QFontMetricsF(shown).height());

    // Typed text stays at 12 px, and the placeholder goes while there is any.
    focus_field();
    type_text("C:\\RedM\\RedM.exe");
    EXPECT_EQ(QFontInfo(field()->property("font").value<QFont>()).pixelSize(), 12);
    EXPECT_EQ(field_text(), QString("C:\\RedM\\RedM.exe"));
    EXPECT_FALSE(placeholder->isVisible());
}

// The width of 150 is narrow enough to force the title onto two lines or more.
TEST_F(RedmDialog, AWiderTitleMakesTheBoxTallerByTheTitlesExtraLines)
{
    // A narrower column wraps the title; the box keeps title height + 160.
    Scene s("import QtQuick\nimport Kestrove.Ui\n"
            "BoxLayout { width: 150; height: 600; direction: BoxLayout.Column\n"
            "  RedmNotFoundDialog { } Item { } }",
            {150, 600});
    const QQuickItem* title = s.item("redm_title");
    EXPECT_GE(title->property("lineCount").toInt(), 2);
    const double h = natural_height(title);
    // Height and row place use the same h + 160 and h + 44 formulas as in the one-line case, so
    // extra lines only add their own height.
    EXPECT_EQ(s.item("redm_dialog")->height(), h + 160);
    EXPECT_EQ(place_of(s.item("redm_path_row"), s.item("redm_dialog")).top(), h + 44);
}

TEST_F(RedmDialog, SalvarHandsTheTextExactlyAsTypedAndEnterHandsNothing)
{
    std::vector<std::string> saved;
    // Each save is recorded in order, so the test can tell how often Salvar fired and with which
    // text.
    w.model().save_redm_path.set_handler([&](std::string path) { saved.push_back(std::move(path)); });
    ASSERT_NE(show_dialog(), nullptr);
    // The texts cover empty input, surrounding spaces, quotes with upper case, a non-ASCII path,
    // and markup, each of which must pass through without trimming, case changes or rich-text
    // handling.
    const std::string texts[] = {
        "",
        "  C:\\Games\\RedM\\RedM.exe  ",
        "\"C:\\Games\\RedM\\REDM.EXE\"",
        "/home/joão/Jogos/RedM.exe",
        "<b>negrito</b><img src=\"http://127.0.0.1:9/a.png\">",
    };
    for (const std::string& text : texts) {
        clear_field();
        type_text(QString::fromStdString(text));
        EXPECT_EQ(field_text().toStdString(), text);
        // Both Return and Enter are pressed, and neither may trigger a save.
        press(Qt::Key_Return);
        press(Qt::Key_Enter);
        EXPECT_TRUE(saved.empty()) << "Enter saved " << text;
        click(w.quick(), centre_of(w.item("save_button")));
        // One click gives exactly one call carrying the unchanged text; the list is cleared
        // afterwards so each round starts empty.
        ASSERT_EQ(saved, std::vector<std::string>{text});
        saved.clear();
        // Refused or not, the dialog is the launcher's to close: it stays with the text.
        EXPECT_EQ(field_text().toStdString(), text);
        // After the click the field must still hold the focus.
        EXPECT_TRUE(field()->hasActiveFocus()) << "a button took the focus";
    }
}

TEST_F(RedmDialog, ANewDialogStartsWithAnEmptyFieldAndKeepsItsTextWhileItStays)
{
    // A guarded pointer lets the test find out later whether this dialog object was destroyed.
    QPointer<QQuickItem> first = show_dialog();
    focus_field();
    type_text("D:\\RedM\\RedM.exe");
    // Other changes of the window leave the text alone.
    w.model().set_busy(true);
    w.model().set_status_text("Caminho inválido: aponte para o RedM.exe.");
    w.model().set_update_available(true);
    w.settle();
    EXPECT_EQ(in_slot("redm_dialog_slot"), first.data());
    EXPECT_EQ(field_text(), QString("D:\\RedM\\RedM.exe"));

    // Gone and back between two updates: the same dialog, text and all.
    w.model().set_redm_missing(false);
    w.model().set_redm_missing(true);
    w.settle();
    EXPECT_EQ(in_slot("redm_dialog_slot"), first.data());

    w.model().set_redm_missing(false);
    w.settle();
    // After a settle with the flag off, the dialog object is destroyed, and the guard goes null.
    EXPECT_TRUE(first.isNull());
    QQuickItem* second = show_dialog();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(field_text(), QString());
    // The new dialog's field is empty and is not given focus on its own.
    EXPECT_FALSE(field()->hasActiveFocus());
}

TEST_F(RedmDialog, NeitherButtonNorTheFieldWaitsForBusy)
{
    int downloads = 0;
    std::vector<std::string> saved;
    w.model().open_redm_download.set_handler([&] { ++downloads; });
    w.model().save_redm_path.set_handler([&](std::string path) { saved.push_back(std::move(path)); });
    ASSERT_NE(show_dialog(), nullptr);
    // Busy is set before any interaction, so every step below runs while the window is busy.
    w.model().set_busy(true);
    w.settle();
    focus_field();
    type_text("E:\\RedM.exe");
    EXPECT_EQ(field_text(), QString("E:\\RedM.exe"));
    for (const char* name : {"save_button", "download_button"}) {
        const QQuickItem* button = w.item(name);
        // Full opacity means the button is not drawn dimmed while busy.
        EXPECT_EQ(button->opacity(), 1) << name;
        hover(w.quick(), centre_of(button));
        // Hover colours show the button still responds to the pointer while busy.
        EXPECT_TRUE(frame_is(button, hover_colour, bronze_colour)) << name;
        click(w.quick(), centre_of(button));
        pointer_away();
        // Once the pointer leaves, the frame returns to its resting box and line colours.
        EXPECT_TRUE(frame_is(button, box_colour, line_colour)) << name;
    }
    EXPECT_EQ(saved, std::vector<std::string>{"E:\\RedM.exe"});
    // Each button fired exactly once while busy.
    EXPECT_EQ(downloads, 1);
}

TEST_F(RedmDialog, ADragAcrossTheFieldSelectsTextInsteadOfScrollingTheColumn)
{
    ASSERT_NE(show_dialog(), nullptr);
    // The dialog makes the column tall enough to scroll, so a drag could scroll it instead of
    // selecting text.
    ASSERT_TRUE(w.item("left_scroll")->property("interactive").toBool());  // the dialog makes it scroll
    focus_field();
    type_text("C:\\Arquivos de Programas\\RedM\\RedM.exe");
    const QRectF box = w.item("path_field")->mapRectToScene(QRectF(0, 0, field()->width(), field()->height()));
    // The drag starts 6 in from the field's left edge, at its vertical centre.
    const QPoint from(int(box.left()) + 6, int(box.center().y()));
    QTest::mousePress(w.quick(), Qt::LeftButton, {}, from);
    // Mostly sideways, drifting down further than a drag's threshold.
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(w.quick(), from + QPoint(step * 15, step * 3));
    QTest::mouseRelease(w.quick(), Qt::LeftButton, {}, from + QPoint(150, 30));
    w.settle();
    EXPECT_FALSE(field()->property("selectedText").toString().isEmpty());
    // The column has not moved: contentY is still 0.
    EXPECT_EQ(w.item("left_scroll")->property("contentY").toDouble(), 0);
}

TEST_F(RedmDialog, TheFieldsMenuOpensFromTheKeyboardToo)
{
    ASSERT_NE(show_dialog(), nullptr);
    const struct {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } openings[] = {{"menu key", Qt::Key_Menu, {}}, {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& opening : openings) {
        SCOPED_TRACE(opening.keys);
        focus_field();
        press(opening.key, opening.modifiers);
        ASSERT_TRUE(menu_open());
        press(Qt::Key_Escape);
        ASSERT_TRUE(settle_until(w.quick(), [&] { return !menu_open(); }));
    }
    focus_field();
    // F10 without Shift must not open the menu.
    press(Qt::Key_F10);
    EXPECT_FALSE(menu_open()) << "F10 alone is not the menu's key";
}

TEST_F(RedmDialog, TheFieldsMenuCutsCopiesAndPastes)
{
    ASSERT_NE(show_dialog(), nullptr);
    // Emptying the clipboard first is what leaves Paste disabled in the first menu.
    QGuiApplication::clipboard()->clear();
    focus_field();
    type_text("C:\\RedM\\RedM.exe");

    // Nothing selected, nothing to paste: only the menu, all three items off.
    right_click(field());
    ASSERT_TRUE(menu_open());
    std::vector<std::pair<QString, bool>> items;
    for (const char* name : {"cut_item", "copy_item", "paste_item"})
        items.emplace_back(menu_item(name)->property("text").toString(), menu_item(name)->isEnabled());
    // With no selection and an empty clipboard, all three items are present but disabled.
    EXPECT_EQ(items, (std::vector<std::pair<QString, bool>>{{"Recortar", false}, {"Copiar", false}, {"Colar", false}}));
    press(Qt::Key_Escape);
    ASSERT_TRUE(settle_until(w.quick(), [&] { return !menu_open(); }));

    // The selection survives the menu taking the focus.
    focus_field();
    press(Qt::Key_A, Qt::ControlModifier);
    right_click(field());
    ASSERT_TRUE(menu_open());
    EXPECT_EQ(field()->property("selectedText").toString(), QString("C:\\RedM\\RedM.exe"));
    choose("copy_item");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("C:\\RedM\\RedM.exe"));

    focus_field();
    // End clears the selection and puts the cursor after the text, so the paste appends and the
    // field holds the path twice.
    press(Qt::Key_End);
    right_click(field());
    EXPECT_TRUE(menu_item("paste_item")->isEnabled());
    choose("paste_item");
    EXPECT_EQ(field_text(), QString("C:\\RedM\\RedM.exeC:\\RedM\\RedM.exe"));

    focus_field();
    press(Qt::Key_A, Qt::ControlModifier);
    right_click(field());
    // Cutting with everything selected empties the field and leaves the doubled path on the
    // clipboard.
    choose("cut_item");
    EXPECT_EQ(field_text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("C:\\RedM\\RedM.exeC:\\RedM\\RedM.exe"));
}

}  // namespace
}  // namespace kestrove

// The launcher's window as assistive technology finds it, offscreen: the
// items the window exposes in each of its states, in tree order, with their
// roles and labels (a news card by its title and body, holding its three
// texts); the root's parts forwards and backwards; the slots that
// stand in the trees only while they hold something; labels that follow their
// texts at once; and nothing to act on but the RedM path field.
#include <QAccessible>
#include <QQmlProperty>
#include <gtest/gtest.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "window/ui_bridge.h"
#include "window_probe.h"

namespace kestrove {

// One item as a screen reader finds it.
struct Read {
    // The accessible role; the defaulted equality compares role, name and description in that
    // order, and all three go into each printed line.
    QAccessible::Role role;
    // For a text the string it shows, for a card its title; empty for images and fields.
    QString name;
    // Holds a field's placeholder or a card's body, and is empty for plain texts and images.
    QString description;
    friend bool operator==(const Read&, const Read&) = default;
};

// Found by googletest through argument-dependent lookup in this namespace, so PrintToString in
// lines_of and every failure message print a Read this way.
void PrintTo(const Read& read, std::ostream* out)
{
    // Roles outside these four print as "role" with their number, so an unexpected kind of item
    // still shows up as a distinct line.
    const char* kind = read.role == QAccessible::StaticText     ? "text"
                       : read.role == QAccessible::Graphic      ? "image"
                       : read.role == QAccessible::EditableText ? "field"
                       : read.role == QAccessible::ListItem     ? "card"
                                                                : "role";
    *out << kind << "(" << int(read.role) << ") \"" << read.name.toStdString() << "\"";
    // The brackets appear only with a description, e.g. card("Um", "Primeira.") prints as card(n)
    // "Um" [Primeira.], while text("★") prints with no brackets.
    if (!read.description.isEmpty()) *out << " [" << read.description.toStdString() << "]";
}

namespace {

using testing::LiveWindow;
using Reading = std::vector<Read>;

// A text is read by its shown string alone, with no description.
Read text(const char* shown) { return {QAccessible::StaticText, QString::fromUtf8(shown), {}}; }
// A picture has neither name nor description.
Read image() { return {QAccessible::Graphic, {}, {}}; }
// A field is identified by its placeholder, which it exposes as its description, with an empty
// name.
Read field(const char* placeholder) { return {QAccessible::EditableText, {}, QString::fromUtf8(placeholder)}; }
// A card is read as a whole: its title is the name and its body the description.
Read card(const char* title, const char* body)
{
    return {QAccessible::ListItem, QString::fromUtf8(title), QString::fromUtf8(body)};
}

// Takes the left side by value and appends the right, so parts can be chained in tree order
// without changing the constants.
Reading operator+(Reading a, const Reading& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The window's parts, as its trees and the dialogs' tables give them.
const Reading background = {image()};
// The header's picture and its two titles; the badge and the two buttons follow as separate parts,
// because the badge comes and goes.
const Reading header = {image(), text("KESTROVE"), text("★ ROLEPLAY ★")};
// Exposed only while the server badge slot holds its instance, as in ServerUnreachable.
const Reading offline_badge = {text("servidor offline")};
const Reading header_buttons = {text("–"), text("×")};
// Also closes stats_panel, so the statistics state reads it twice.
const Reading divider = {text("◆ ★ ◆")};
const Reading greeting_and_play = {text("BEM-VINDO, JOÃO!"), text("SEU VELHO OESTE COMEÇA AQUI"),
                                   text("★"), text("JOGAR"), image()};
// Sits between play and the voice row only while RedM is missing; the field is the one editable
// item the tests allow.
const Reading redm_dialog = {text("RedM não encontrado neste computador."), field("Caminho do RedM.exe"),
                             text("◆"), text("Salvar"), text("◆"), text("Baixar RedM (site oficial)")};
// The text after "Chat de voz: " is the voice status that as_started writes.
const Reading voice_row = {image(), text("Chat de voz: não instalado")};
const Reading voice_and_teamspeak = {image(), text("Instalar chat de voz (TeamSpeak + SaltyChat)"), image(),
                                     text("Abrir TeamSpeak no servidor Kestrove")};
const Reading cache_button = {image(), text("Limpar cache do RedM")};
// Takes the cache button's place while the cache question is open, as in CacheQuestionAsked.
const Reading cache_confirmation = {text("Apagar o cache?"), text("◆"), text("Sim, limpar"), text("×"),
                                    text("Cancelar")};
const Reading dash_and_site = {image(), text("Dash do personagem (estatísticas)"), image(),
                               text("Abrir site completo")};
// A single picture, present in every state the tests set up.
const Reading news_strip = {image()};
// Each figure is read as set through the model, except the money figure, which gains a "$":
// "8.900" reads as "$8.900".
const Reading stats_panel = Reading{text("ESTATÍSTICAS DO CONDADO"),
                                   image(), text("1.234"), text("horas de RP"),
                                   image(), text("56"), text("histórias"),
                                   image(), text("7"), text("missões"),
                                   image(), text("$8.900"), text("gastos")} +
                           divider;
// What the news column reads while it has no rows; three_cards takes its place once rows are set.
const Reading offline_news = {text("NOTÍCIAS DO CONDADO"), text("OFFLINE — SEM NOTÍCIAS"), image(),
                              text("Sem notícias por enquanto."), text("Verifique sua conexão ou visite o site.")};
// Each card, read as a whole by its title and body, holds its three texts.
const Reading three_cards = {text("NOTÍCIAS DO CONDADO"), text("Atualizado agora"),
                             card("Um", "Primeira."), text("Um"), text("01/05"), text("Primeira."),
                             card("Dois", "Segunda."), text("Dois"), text("02/05"), text("Segunda."),
                             card("Três", "Terceira."), text("Três"), text("03/05"), text("Terceira.")};
// The version in the banner comes from deliver_update_available, here "1.2.0".
const Reading update_prompt = {text("★  Nova versão 1.2.0 disponível!"), text("★"), text("Atualizar agora"),
                               text("×"), text("Depois")};
// The version text is "v" followed by the version set in as_started ("1.1.0").
const Reading footer = {text("v1.1.0"), text("★"), text("Pronto. Bom jogo, parceiro!"), text("★")};

// The whole window, with what its slots hold in that state.
Reading window_with(const Reading& badge, const Reading& redm, const Reading& cache, const Reading& news,
                    const Reading& update)
{
    // Fixed parts and five slot contents in tree order; an empty Reading for a slot adds nothing,
    // matching a slot that holds no instance. AsStarted, for instance, passes {} for the badge,
    // the RedM dialog and the update prompt.
    return background + header + badge + header_buttons + divider + greeting_and_play + redm + voice_row +
           voice_and_teamspeak + cache + dash_and_site + news_strip + news + update + footer;
}

// Each row holds title, date and body, which a card shows in that order, e.g. "Um", "01/05",
// "Primeira.".
NewsModel three_rows()
{
    return std::make_shared<const std::vector<NewsRow>>(std::vector<NewsRow>{
        {"Um", "01/05", "Primeira."}, {"Dois", "02/05", "Segunda."}, {"Três", "03/05", "Terceira."}});
}

// What start-up writes before the first frame, on a machine without the voice chat.
void as_started(LiveWindow& w)
{
    // The greeting reads this as "BEM-VINDO, JOÃO!" and the voice row as "Chat de voz: não
    // instalado"; every state's expected reading assumes these four values.
    w.model().set_player_name("JOÃO");
    w.model().set_voice_status("não instalado");
    w.model().set_app_version("1.1.0");
    w.model().set_status_text("Pronto. Bom jogo, parceiro!");
}

// The root of the accessible tree that every walk below starts from.
QAccessibleInterface* window_node(const LiveWindow& w) { return QAccessible::queryAccessibleInterface(w.quick()); }

// Every exposed item under `node`, depth first.
std::vector<QAccessibleInterface*> exposed_under(QAccessibleInterface* node)
{
    // Pre-order: each child is recorded before its descendants, so a card comes just before its
    // three texts, as three_cards lists them.
    std::vector<QAccessibleInterface*> found;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        found.push_back(child);
        const auto below = exposed_under(child);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

// One line per item, so that a failure shows where two readings part.
std::string lines_of(const Reading& reading)
{
    // Comparing one string per reading lets googletest show a line diff at the first item where
    // two readings part, instead of a bare vector mismatch.
    std::string lines;
    for (const Read& read : reading) lines += ::testing::PrintToString(read) + "\n";
    return lines;
}

Reading reading_of(const LiveWindow& w)
{
    // Role, Name and Description of each exposed item, in the depth-first order of exposed_under.
    Reading read;
    for (QAccessibleInterface* node : exposed_under(window_node(w)))
        read.push_back({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description)});
    return read;
}

QString label_of(const QQuickItem* item)
{
    // The cast is needed because queryAccessibleInterface takes a non-const object. An item with
    // no interface gives a visible "(not exposed)", so a comparison fails instead of dereferencing
    // null.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(item));
    return node ? node->text(QAccessible::Name) : QString("(not exposed)");
}

// A slot's "item" property is the instance it holds, or null while it holds none.
QQuickItem* held_by(const QQuickItem* slot) { return slot->property("item").value<QQuickItem*>(); }
// findChild searches all descendants by object name, not only direct children.
QQuickItem* child_named(const QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }

// The cells of an item as the window's trees present them: a slot stands for
// the instance it holds, and for nothing while it holds none.
std::vector<QQuickItem*> cells_of(const QQuickItem* item)
{
    // Only direct child items: a slot is replaced by its instance or left out entirely, so the
    // left column lists "redm_dialog" only while RedM is missing.
    std::vector<QQuickItem*> cells;
    for (QQuickItem* child : item->childItems()) {
        if (!child->inherits("QQuickLoader")) cells.push_back(child);
        else if (QQuickItem* instance = held_by(child)) cells.push_back(instance);
    }
    return cells;
}

// Object names in the given order, so a test can compare a layout with a plain list of names.
std::vector<std::string> names_of(const std::vector<QQuickItem*>& items)
{
    std::vector<std::string> names;
    for (const QQuickItem* item : items) names.push_back(item->objectName().toStdString());
    return names;
}

// One window state for the parameterised tests.
struct State {
    // Used by the name generator, so it must be a valid test-name suffix.
    const char* name;  // also the test's name
    // Applied after as_started, so it only writes what differs from a fresh start.
    std::function<void(LiveWindow&)> set;
    // The full reading of the window once the state is set and settled.
    Reading expected;
};

// Lets googletest print a parameter by its name instead of dumping its bytes.
void PrintTo(const State& state, std::ostream* out) { *out << state.name; }

// Each state differs from the start in at most two of the window's five slots; all others are the
// values window_with receives for AsStarted.
const State states[] = {
    {"AsStarted", [](LiveWindow&) {}, window_with({}, {}, cache_button, offline_news, {})},
    {"ServerUnreachable", [](LiveWindow& w) { deliver_server_offline(w.model()); },
     window_with(offline_badge, {}, cache_button, offline_news, {})},
    {"RedmNotFound", [](LiveWindow& w) { w.model().set_redm_missing(true); },
     window_with({}, redm_dialog, cache_button, offline_news, {})},
    {"CacheQuestionAsked", [](LiveWindow& w) { QQmlProperty(w.quick(), "cache_confirm_visible").write(true); },
     window_with({}, {}, cache_confirmation, offline_news, {})},
    {"StatisticsAndThreeNewsRows",
     [](LiveWindow& w) {
         // Statistics and news together: the stats panel reads before the three cards only after
         // set_stats_loaded(true); no other state sets it.
         w.model().set_stat_play_time("1.234");
         w.model().set_stat_stories("56");
         w.model().set_stat_missions("7");
         w.model().set_stat_money_spent("8.900");
         w.model().set_stats_loaded(true);
         // The status becomes the second text of the news column, and the rows replace the offline
         // texts.
         w.model().set_news_status("Atualizado agora");
         w.model().set_news_items(three_rows());
     },
     window_with({}, {}, cache_button, stats_panel + three_cards, {})},
    {"UpdateOffered", [](LiveWindow& w) { deliver_update_available(w.model(), "1.2.0"); },
     window_with({}, {}, cache_button, offline_news, update_prompt)},
};

// Each test runs once per entry of states, on a fresh window.
class WindowState : public ::testing::TestWithParam<State> {
protected:
    // The order matters: first the start-up values, then the state's changes, then settle, so
    // bindings and slots have finished before anything is read.
    WindowState()
    {
        as_started(w);
        GetParam().set(w);
        w.settle();
    }
    LiveWindow w;
};

TEST_P(WindowState, ExposesItsItemsInTreeOrderWithTheirRolesAndLabels)
{
    // Compares whole readings as text lines, so one changed or misplaced item shows as one
    // differing line.
    EXPECT_EQ(lines_of(reading_of(w)), lines_of(GetParam().expected));
}

// A reader walks the tree both ways: every item must name the window as its
// parent and be found there at its own place, whatever items lie between;
// so must a news card's texts, the only items below another.
TEST_P(WindowState, EveryExposedItemIsItsParentsChildAtItsPlace)
{
    // Checks both directions of the tree for each item: parent(), and indexOfChild() against its
    // position.
    QAccessibleInterface* root = window_node(w);
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // A null child would stop this item's remaining checks, so the index is reported.
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(child->parent(), root) << i;
        EXPECT_EQ(root->indexOfChild(child), i) << i;
        // Cards are the only items with children: exactly three texts (title, date, body); any
        // other item must be a leaf.
        const int texts = child->role() == QAccessible::ListItem ? 3 : 0;
        ASSERT_EQ(child->childCount(), texts) << i;
        // Each card text must be a static text without children that names its card as its parent
        // at its own index.
        for (int k = 0; k < texts; ++k) {
            QAccessibleInterface* text = child->child(k);
            ASSERT_NE(text, nullptr) << i << "/" << k;
            EXPECT_EQ(text->parent(), child) << i << "/" << k;
            EXPECT_EQ(child->indexOfChild(text), k) << i << "/" << k;
            EXPECT_EQ(text->role(), QAccessible::StaticText) << i << "/" << k;
            EXPECT_EQ(text->childCount(), 0) << i << "/" << k;
        }
    }
}

// Texts, pictures and news cards are only read; the RedM path field is the
// standard field. Only it and the cards, which the news list gives the
// focus, are focus stops.
TEST_P(WindowState, NothingButThePathFieldOffersAnAction)
{
    // Every exposed item, cards' texts included.
    for (QAccessibleInterface* node : exposed_under(window_node(w))) {
        const std::string what = node->object()->objectName().toStdString() + " \"" +
                                 node->text(QAccessible::Name).toStdString() + "\"";
        // An editable item must be the path field; it skips the other checks, since it is expected
        // to act and edit.
        if (node->role() == QAccessible::EditableText) {
            EXPECT_EQ(node->object()->objectName(), QString("path_field"));
            continue;
        }
        // Anything else must offer neither actions nor text editing.
        EXPECT_EQ(node->actionInterface(), nullptr) << what;
        EXPECT_EQ(node->editableTextInterface(), nullptr) << what;
        // Focusable exactly when it is a card, and not focusable otherwise.
        EXPECT_EQ(node->state().focusable, node->role() == QAccessible::ListItem) << what;
    }
}

// Tests are named after each state, e.g.
// Accessibility/WindowState.ExposesItsItemsInTreeOrderWithTheirRolesAndLabels/AsStarted.
INSTANTIATE_TEST_SUITE_P(Accessibility, WindowState, ::testing::ValuesIn(states),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts from the start-up values; each test then applies and settles its own changes through
// show.
class Accessibility : public ::testing::Test {
protected:
    // The same start-up values as the parameterised states, so the same readings apply.
    Accessibility() { as_started(w); }
    void show(const std::function<void(LiveWindow&)>& set)
    {
        set(w);
        // Settling after each change lets slots load or unload before the next check.
        w.settle();
    }
    // The part of the root that holds an exposed item.
    std::string part_of(QAccessibleInterface* node) const
    {
        // Climbs parent items until it reaches a direct child of window_stack; for a slot it names
        // the held instance instead of the slot.
        const QQuickItem* root = w.item("window_stack");
        for (auto* item = qobject_cast<QQuickItem*>(node->object()); item; item = item->parentItem())
            if (item->parentItem() == root)  // a slot's part is the instance it holds
                return (item->inherits("QQuickLoader") ? held_by(item) : item)->objectName().toStdString();
        // Returned when the climb ends without passing through window_stack.
        return "(outside the root)";
    }
    // The root's parts in the order a reader meets their items, each once.
    std::vector<std::string> parts_met(bool backwards) const
    {
        // Collapses runs of consecutive items from one part, so the header's texts give a single
        // "header_bar"; a part met again later would appear twice.
        QAccessibleInterface* root = window_node(w);
        std::vector<std::string> parts;
        for (int k = 0; k < root->childCount(); ++k) {
            // Backwards walks indexes from childCount() - 1 down to 0.
            const std::string part = part_of(root->child(backwards ? root->childCount() - 1 - k : k));
            if (parts.empty() || parts.back() != part) parts.push_back(part);
        }
        return parts;
    }
    LiveWindow w;
};

// Needs the update prompt shown so that its slot holds an instance.
TEST_F(Accessibility, TheRootHoldsItsEightPartsInDrawingOrderAndAReaderMeetsThemSoBothWays)
{
    show([](LiveWindow& w) { deliver_update_available(w.model(), "1.2.0"); });
    // The root has one child item, window_stack, whose cells are the window's parts.
    ASSERT_EQ(w.root()->childItems(), QList<QQuickItem*>{w.item("window_stack")});
    // Drawing order of the stack, slots standing for their instances.
    const std::vector<std::string> parts{"background", "shade_horizontal", "shade_vertical", "window_frame",
                                         "header_bar", "content_row",      "update_prompt",  "footer"};
    // Counts eight parts only because the update prompt slot holds something here.
    EXPECT_EQ(names_of(cells_of(w.item("window_stack"))), parts);

    // Only the picture, the bars, the content and the prompt hold exposed items.
    EXPECT_EQ(parts_met(false),
              (std::vector<std::string>{"background", "header_bar", "content_row", "update_prompt", "footer"}));
    // The backwards walk must give exactly the reverse order, each part once, proving the items of
    // each part are contiguous in the tree.
    EXPECT_EQ(parts_met(true),
              (std::vector<std::string>{"footer", "update_prompt", "content_row", "header_bar", "background"}));
}

TEST_F(Accessibility, TheLeftColumnPassesOverTheRedmDialogWhileRedmIsFound)
{
    // The left column's cells at start, with the RedM dialog slot empty and so left out.
    const std::vector<std::string> found{"divider",      "greeting",     "tagline",          "gap_above_play",
                                         "play_button",  "gap_below_play", "voice_row",      "voice_button",
                                         "teamspeak_button", "cache_button", "dash_button", "site_button", "filler"};
    // Checked before any change, right after as_started.
    EXPECT_EQ(names_of(cells_of(w.item("left_column"))), found);

    show([](LiveWindow& w) { w.model().set_redm_missing(true); });
    std::vector<std::string> missing = found;
    // Index 6 puts the dialog after gap_below_play and before voice_row, where the reader finds it
    // between play and the voice chat.
    missing.insert(missing.begin() + 6, "redm_dialog");
    EXPECT_EQ(names_of(cells_of(w.item("left_column"))), missing);

    // Setting the flag back must remove the dialog from the column again.
    show([](LiveWindow& w) { w.model().set_redm_missing(false); });
    EXPECT_EQ(names_of(cells_of(w.item("left_column"))), found);
    // With no update prompt shown, four parts remain.
    EXPECT_EQ(parts_met(false), (std::vector<std::string>{"background", "header_bar", "content_row", "footer"}));
}

TEST_F(Accessibility, ThreeNewsRowsGiveThreeCardsInRowOrderAndNoPlaceholder)
{
    // Only rows are set, no news status.
    show([](LiveWindow& w) { w.model().set_news_items(three_rows()); });
    std::vector<QString> titles;
    // Only news cards are counted; each is identified by the accessible label of its title child.
    for (const QQuickItem* cell : cells_of(w.item("news_list")))
        if (cell->objectName() == "news_card") titles.push_back(label_of(child_named(cell, "title")));
    EXPECT_EQ(titles, (std::vector<QString>{"Um", "Dois", "Três"}));
    // With rows present the placeholder slot holds nothing, so the offline texts disappear.
    EXPECT_EQ(held_by(w.item("news_placeholder_slot")), nullptr);

    // Backwards a reader meets the last card first, and in each card its
    // body first and its title last.
    QAccessibleInterface* root = window_node(w);
    std::vector<QString> backwards;
    // From the last exposed item back to the first, taking only cards.
    for (int k = root->childCount() - 1; k >= 0; --k) {
        QAccessibleInterface* card = root->child(k);
        if (card->role() != QAccessible::ListItem) continue;
        backwards.push_back(card->text(QAccessible::Name));
        // A card's texts reversed: body, date, title.
        for (int t = card->childCount() - 1; t >= 0; --t) backwards.push_back(card->child(t)->text(QAccessible::Name));
    }
    // Each card's title appears twice: once as the card's own name, once as its last text read
    // backwards.
    EXPECT_EQ(backwards, (std::vector<QString>{"Três", "Terceira.", "03/05", "Três", "Dois", "Segunda.", "02/05",
                                               "Dois", "Um", "Primeira.", "01/05", "Um"}));
}

TEST_F(Accessibility, TheBadgeTextIsLabelledWithTheServerStatusAndItsDotIsNotExposed)
{
    show([](LiveWindow& w) { deliver_server_offline(w.model()); });
    // The badge exists only while its slot holds an instance, which the offline status brings
    // about.
    const QQuickItem* badge = held_by(w.item("server_badge_slot"));
    ASSERT_NE(badge, nullptr);
    // The status text is the badge's one exposed item.
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(child_named(badge, "status_text"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StaticText);
    EXPECT_EQ(status->text(QAccessible::Name), QString("servidor offline"));
    // The dot has no interface, so a reader never meets it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child_named(badge, "dot")), nullptr);
    // Nor does the badge itself, only its text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QQuickItem*>(badge)), nullptr);

    // The same interface taken earlier must report the new label, with no new lookup and no settle
    // between.
    deliver_server_status(w.model(), "12 / 64 jogadores online");
    // Fails if the label keeps the text it had when the interface was taken.
    EXPECT_EQ(status->text(QAccessible::Name), QString("12 / 64 jogadores online"));
}

TEST_F(Accessibility, EveryButtonIconIsAnImageWithoutALabel)
{
    // Every button in the left column below play.
    for (const char* button : {"voice_button", "teamspeak_button", "cache_button", "dash_button", "site_button"}) {
        // The icon is the instance of the button's icon slot; it must exist and be an unnamed
        // picture.
        QQuickItem* icon = held_by(child_named(w.item(button), "icon_slot"));
        ASSERT_NE(icon, nullptr) << button;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(icon);
        ASSERT_NE(node, nullptr) << button;
        EXPECT_EQ(node->role(), QAccessible::Graphic) << button;
        EXPECT_EQ(node->text(QAccessible::Name), QString()) << button;
        // A button shows its icon and never its glyph at the same time.
        EXPECT_EQ(held_by(child_named(w.item(button), "glyph_slot")), nullptr) << button;
    }
}

// The label is read in the same turn as the change, before any event is processed.
TEST_F(Accessibility, ALabelFollowsItsTextAtOnce)
{
    // Brings up the badge, the update banner and the statistics, so that every item in the cases
    // exists before its change.
    show([](LiveWindow& w) {
        deliver_server_offline(w.model());
        deliver_update_available(w.model(), "1.2.0");
        w.model().set_stats_loaded(true);
    });
    // Which item to find, how to change the model, and the label that must follow.
    struct Case {
        const char* item;
        std::function<QQuickItem*(const LiveWindow&)> find;
        std::function<void(MainWindow&)> change;
        const char* label;
    };
    // named finds a top-level item by name, inside a descendant of a named item, held_inside a
    // descendant of a slot's instance.
    const auto named = [](const char* name) { return [name](const LiveWindow& w) { return w.item(name); }; };
    const auto inside = [](const char* parent, const char* name) {
        return [parent, name](const LiveWindow& w) { return child_named(w.item(parent), name); };
    };
    const auto held_inside = [](const char* slot, const char* name) {
        return [slot, name](const LiveWindow& w) { return child_named(held_by(w.item(slot)), name); };
    };
    const Case cases[] = {
        {"greeting", named("greeting"), [](MainWindow& m) { m.set_player_name("MARIA"); }, "BEM-VINDO, MARIA!"},
        {"voice-chat row", inside("voice_row", "status_text"),
         [](MainWindow& m) { m.set_voice_status("instalado (TeamSpeak 3.6.2)"); },
         "Chat de voz: instalado (TeamSpeak 3.6.2)"},
        {"voice-chat button", inside("voice_button", "label"), [](MainWindow& m) { m.set_voice_installed(true); },
         "Reinstalar chat de voz (TeamSpeak + SaltyChat)"},
        {"news status", named("news_status"),
         [](MainWindow& m) {
             // Sets the status together with rows, as in the statistics state.
             m.set_news_status("Atualizado agora");
             m.set_news_items(three_rows());
         },
         "Atualizado agora"},
        {"version", named("version_label"), [](MainWindow& m) { m.set_app_version("1.2.0"); }, "v1.2.0"},
        {"status line", named("status_line"), [](MainWindow& m) { m.set_status_text("Limpando cache do RedM..."); },
         "Limpando cache do RedM..."},
        {"status line emptied", named("status_line"), [](MainWindow& m) { m.set_status_text(""); }, ""},
        {"left star", named("left_star"), [](MainWindow& m) { m.set_status_text("Baixando atualização..."); }, "★"},
        {"right star", named("right_star"), [](MainWindow& m) { m.set_status_text(""); }, ""},
        {"server badge", held_inside("server_badge_slot", "status_text"),
         [](MainWindow& m) { deliver_server_status(m, "3 / 32 jogadores online"); }, "3 / 32 jogadores online"},
        {"update banner", named("update_banner"), [](MainWindow& m) { m.set_latest_version("1.3.0-beta"); },
         "★  Nova versão 1.3.0-beta disponível!"},
        {"stat figure", inside("money_spent_card", "value"), [](MainWindow& m) { m.set_stat_money_spent("1.000"); },
         "$1.000"},
    };
    // The item is found before its change and read right after it, with no settle, so the label
    // must already follow in the same turn.
    for (const Case& c : cases) {
        QQuickItem* item = c.find(w);
        ASSERT_NE(item, nullptr) << c.item;
        c.change(w.model());
        EXPECT_EQ(label_of(item), QString::fromUtf8(c.label)) << c.item;
        // The label must also equal the item's own text property, not only the expected string.
        EXPECT_EQ(label_of(item), item->property("text").toString()) << c.item;
    }
}

// A reader sets the field's text as the player would type it; "Salvar"
// hands it on exactly so.
TEST_F(Accessibility, AReaderSetsThePathFieldsTextAndSalvarSavesItAsSet)
{
    // Collects every path that Salvar hands on, in order.
    std::vector<std::string> saved;
    w.model().save_redm_path.set_handler([&](std::string path) { saved.push_back(std::move(path)); });
    // The field exists only while RedM is missing.
    show([](LiveWindow& w) { w.model().set_redm_missing(true); });
    QQuickItem* path_field = w.item("path_field");
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(path_field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    // The placeholder is exposed as the description, as field() in the readings expects.
    EXPECT_EQ(field->text(QAccessible::Description), QString("Caminho do RedM.exe"));
    ASSERT_NE(field->editableTextInterface(), nullptr);

    struct Edit {
        std::function<void(QAccessibleEditableTextInterface*)> edit;
        const char* text;
    };
    // Traced: 15 characters are inserted, then "e" at 15 gives 16, the 16 are replaced whole, the
    // leading space and quote are removed, and "!" inserted at 99 lands at the end.
    const Edit edits[] = {
        {[](auto* e) { e->insertText(0, "C:/RedM/RedM.ex"); }, "C:/RedM/RedM.ex"},
        {[](auto* e) { e->insertText(15, "e"); }, "C:/RedM/RedM.exe"},
        {[](auto* e) { e->replaceText(0, 16, " \"D:/Jogos/RedM.exe\" "); }, " \"D:/Jogos/RedM.exe\" "},
        {[](auto* e) { e->deleteText(0, 2); }, "D:/Jogos/RedM.exe\" "},
        {[](auto* e) { e->insertText(99, "!"); }, "D:/Jogos/RedM.exe\" !"},  // past the end: appended
    };
    for (const Edit& edit : edits) {
        edit.edit(field->editableTextInterface());
        // Each edit must reach both the item's text property and the accessible value.
        EXPECT_EQ(path_field->property("text").toString(), QString::fromUtf8(edit.text));
        EXPECT_EQ(field->text(QAccessible::Value), QString::fromUtf8(edit.text));
    }
    // A real click on the save button, not a call into the model.
    testing::click(w.quick(), testing::centre_of(w.item("save_button")));
    // Exactly one save, with the text as the reader left it: the quote and the space are kept,
    // nothing is trimmed.
    EXPECT_EQ(saved, std::vector<std::string>{"D:/Jogos/RedM.exe\" !"});
}

}  // namespace
}  // namespace kestrove

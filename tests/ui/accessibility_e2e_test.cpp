// The real launcher under a private Xvfb as a Linux screen reader reads it:
// through AT-SPI, the accessibility bus, on a private session bus of the
// test's own. What is read, in order, in the window as it starts, with the
// RedM dialog and with the update prompt.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "launcher_under_x.h"
#include "repeated.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::read_file;
using testing::repeated;
using testing::write_file;
namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One object of the window as at_spi.py prints it, a child of the window's frame.
std::string label(const std::string& name) { return "    label|" + name; }
const std::string image = "    image";

const Lines window_frame = {"application|Kestrove Launcher", "  frame|Kestrove Launcher"};
const Lines header = {image, image, label("KESTROVE"), label("★ ROLEPLAY ★"), label("servidor offline"),
                      label("–"), label("×")};
const Lines greeting_and_play = {label("◆ ★ ◆"), label("BEM-VINDO, JOÃO!"), label("SEU VELHO OESTE COMEÇA AQUI"),
                                 label("★"), label("JOGAR"), image};
const Lines redm_dialog = {label("RedM não encontrado neste computador."),
                           "    text|description=Caminho do RedM.exe|actions=SetFocus|editable",
                           label("◆"), label("Salvar"), label("◆"), label("Baixar RedM (site oficial)")};
const Lines voice = {image, label("Chat de voz: falta o plugin SaltyChat"), image,
                     label("Instalar chat de voz (TeamSpeak + SaltyChat)"), image,
                     label("Abrir TeamSpeak no servidor Kestrove")};
const Lines buttons_below = {image, label("Limpar cache do RedM"), image, label("Dash do personagem (estatísticas)"),
                             image, label("Abrir site completo")};
// The RedM dialog pushes the left column down: the site button lies below the window's edge.
const Lines buttons_below_the_edge = {image, label("Limpar cache do RedM"), image,
                                      label("Dash do personagem (estatísticas)"), image + "|hidden",
                                      label("Abrir site completo") + "|hidden"};
const Lines news = {image, label("NOTÍCIAS DO CONDADO"), label("OFFLINE — SEM NOTÍCIAS"), image,
                    label("Sem notícias por enquanto."), label("Verifique sua conexão ou visite o site.")};
const Lines update_prompt = {label("★  Nova versão 1.2.0 disponível!"), label("★"), label("Atualizar agora"),
                             label("×"), label("Depois")};
const Lines footer = {label("v1.1.0"), label("★"), label("Pronto. Bom jogo, parceiro!"), label("★")};

std::string text_of(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class ScreenReaderUnderX : public testing::LauncherUnderX {
protected:
    ScreenReaderUnderX()
    {
        // No DISPLAY: the accessibility bus would announce itself on that X server.
        bus_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", script_, "bus", root.path().string()},
            std::map<std::string, std::optional<std::string>>{{"DISPLAY", std::nullopt},
                                                              {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
        // The helper renames the file into place whole, or ends when a bus did not start.
        eventually([&] { return fs::exists(root / "bus-ready") || !bus_->running(); }, 30s);
        ready_ = fs::exists(root / "bus-ready");
        if (ready_) address_ = read_file(root / "bus-ready");
    }
    ~ScreenReaderUnderX() override
    {
        // The bus helper ends the buses and waits for everything they started.
        if (bus_->running()) ::kill(bus_->pid(), SIGTERM);
        const auto ended = bus_->wait(30s);
        EXPECT_EQ(ended.exit_status, 0) << ended.err;
    }

    // The launcher on the private session bus, its accessibility on as a screen reader turns it on.
    std::unique_ptr<testing::ChildProcess> launch_read()
    {
        EXPECT_TRUE(ready_) << "the accessibility bus did not start";
        return launch({{"DBUS_SESSION_BUS_ADDRESS", address_},
                       {"AT_SPI_BUS_ADDRESS", std::nullopt},
                       {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
    }

    // What a screen reader finds once `done` holds for it (the window shows
    // `expected`); the last reading when it never does.
    testing::ProcessResult read_once(int pid)
    {
        return testing::run_process({"/usr/bin/python3", script_, "read", std::to_string(pid)}, on_the_bus(), 20s);
    }
    testing::ProcessResult read_when(int pid, const std::function<bool(const std::string&)>& done)
    {
        testing::ProcessResult read;
        eventually(
            [&] {
                read = read_once(pid);
                return done(read.out);
            },
            30s);
        return read;
    }
    void expect_read(int pid, const Lines& expected)
    {
        const auto read = read_when(pid, [&](const std::string& out) { return out == text_of(expected); });
        EXPECT_EQ(read.out, text_of(expected)) << "at_spi.py read ended with " << read.exit_status << ": " << read.err
                                               << "\nthe launcher's log: " << log_text()
                                               << "\nthe buses: " << read_file(root / "bus.log");
    }

    // A listener of the focus changes a screen reader is told of, started
    // before the launcher, which then sends every one of them.
    std::unique_ptr<testing::ChildProcess> listen_to_focus()
    {
        auto listener = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", script_, "focus"}, on_the_bus());
        EXPECT_TRUE(eventually([&] { return listener->output().starts_with("listening\n") || !listener->running(); }))
            << listener->wait(1ms).err;
        return listener;
    }

    void close_window(testing::ChildProcess& launcher)
    {
        const testing::LiveWindow offscreen;
        click(testing::centre_of(offscreen.item("close_box")));
        EXPECT_EQ(launcher.wait(20s).exit_status, 0);
    }

private:
    std::map<std::string, std::optional<std::string>> on_the_bus() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"AT_SPI_BUS_ADDRESS", std::nullopt}};
    }

    std::string script_ = testing::env_or_fail("KESTROVE_SOURCE_DIR") + "/tests/ui/at_spi.py";
    std::unique_ptr<testing::ChildProcess> bus_;
    bool ready_ = false;
    std::string address_;
};

TEST_F(ScreenReaderUnderX, TheWindowAsItStartsIsReadInTreeOrder)
{
    const auto launcher = launch_read();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    expect_read(launcher->pid(), window_frame + header + greeting_and_play + voice + buttons_below + news + footer);
    close_window(*launcher);
}

TEST_F(ScreenReaderUnderX, TheRedmDialogIsReadBetweenPlayAndTheVoiceChat)
{
    fs::remove(app / "redm_path.txt");  // RedM nowhere on this machine
    const auto launcher = launch_read();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    expect_read(launcher->pid(),
                window_frame + header + greeting_and_play + redm_dialog + voice + buttons_below_the_edge + news +
                    footer);
    close_window(*launcher);
}

TEST_F(ScreenReaderUnderX, TheUpdatePromptIsReadBeforeTheFooter)
{
    serve_update("1.2.0", "a build that is never asked for");
    const auto launcher = launch_read();
    ASSERT_TRUE(eventually([&] {
        return jobs_answered() && log_text().find("Atualização disponível: 1.1.0 → 1.2.0") != std::string::npos;
    })) << log_text();
    expect_read(launcher->pid(),
                window_frame + header + greeting_and_play + voice + buttons_below + news + update_prompt + footer);
    close_window(*launcher);
}

// A card's body of 4,095 ideographs, then a raised hand with a skin tone
// (three units, one character) across the cut at 4,096 units: the card shows
// the ideographs alone, never the hand without its tone.
TEST_F(ScreenReaderUnderX, ACardReadsNoCharacterCutInTwo)
{
    const std::string ideographs = repeated(4095, "中");
    serve_news(R"({"updatedAt":"hoje às 18h","news":[{"date":"12/05","title":"Aviso","body":")" + ideographs +
               R"(☝🏽 fim"}]})");
    const auto launcher = launch_read();
    ASSERT_TRUE(eventually([&] { return log_text().find("Notícias atualizadas (1 item(ns)).") != std::string::npos; }))
        << log_text();
    const Lines news_of_the_card = {image,
                                    label("NOTÍCIAS DO CONDADO"),
                                    label("atualizado em hoje às 18h"),
                                    "    list item|Aviso|description=" + ideographs,
                                    "  " + label("Aviso"),
                                    "  " + label("12/05"),
                                    "  " + label(ideographs)};
    expect_read(launcher->pid(), window_frame + header + greeting_and_play + voice + buttons_below + news_of_the_card +
                                     footer);
    close_window(*launcher);
}

// Thirty news in the cache, read without a mouse: Tab gives the news list
// the focus and the keys move it card by card, each card announced by its
// title, with its body, as it takes the focus, and found in the tree then.
class NewsByKeys : public ScreenReaderUnderX {
protected:
    static constexpr int count = 30;

    NewsByKeys()
    {
        std::string feed = R"({"updatedAt":"hoje","news":[)";
        for (int n = 1; n <= count; ++n)
            feed += std::string(n > 1 ? "," : "") + R"({"date":"12/05","title":")" + title(n) + R"(","body":")" +
                    body(n) + "\"}";
        write_file(app / "cache" / "news.json", feed + "]}");
    }
    static std::string title(int n) { return "Notícia " + std::to_string(n); }
    // One to four lines, so that the cards differ in height.
    static std::string body(int n)
    {
        std::string text = "Corpo " + std::to_string(n) + ".";
        for (int i = 0; i < n % 4 * 9; ++i) text += " Os fazendeiros pagam em dobro.";
        return text;
    }
    static std::string announced(int n) { return "list item|" + title(n) + "|description=" + body(n) + "|in tree"; }
    // The card that a focus change announced; 0 for anything else.
    static int card_of(const std::string& focused)
    {
        for (int n = 1; n <= count; ++n)
            if (focused == announced(n)) return n;
        return 0;
    }

    // Presses `keys` and gives the launcher's next focus change as the
    // listener printed it, without its process id ("" when none came).
    std::string press(const std::string& keys)
    {
        key(keys);
        const std::string mine = std::to_string(launcher->pid()) + "|";
        std::string next;
        eventually([&] {
            std::istringstream lines(listener->output());
            int index = 0;
            for (std::string line; std::getline(lines, line) && lines.good(); )
                if (line.starts_with(mine) && index++ == seen) next = line.substr(mine.size());
            return !next.empty();
        });
        if (!next.empty()) ++seen;
        else ADD_FAILURE() << "no focus change after " << keys << "; the listener printed:\n" << listener->output();
        return next;
    }
    // Presses `keys` from card `from` until it stops at card `to`: each press
    // moves on by one card or more.
    std::vector<int> pages(const std::string& keys, int from, int to)
    {
        std::vector<int> reached{from};
        while (reached.back() != to && reached.size() <= count) {
            const std::string focused = press(keys);
            const int card = card_of(focused);
            if (card == 0 || (card - reached.back()) * (to - from) <= 0) {
                ADD_FAILURE() << keys << " from card " << reached.back() << " reached card " << card << ": " << focused;
                break;
            }
            reached.push_back(card);
        }
        return reached;
    }

    std::unique_ptr<testing::ChildProcess> listener;
    std::unique_ptr<testing::ChildProcess> launcher;
    int seen = 0;
};

TEST_F(NewsByKeys, EveryCardIsReachedByKeysAloneAndAnnouncedWithItsTitleAndBody)
{
    listener = listen_to_focus();
    launcher = launch_read();
    ASSERT_TRUE(eventually([&] { return jobs_answered(); })) << log_text();
    // On the bus with the cards in view; the list has not made the last one.
    const auto read = read_when(launcher->pid(), [](const std::string& out) {
        return out.find("    list item|" + title(1) + "|") != std::string::npos;
    });
    ASSERT_NE(read.out.find("      label|" + title(1) + "\n      label|12/05\n      label|" + body(1) + "\n"),
              std::string::npos)
        << read.out << read.err;
    EXPECT_EQ(read.out.find("list item|" + title(count) + "|"), std::string::npos) << read.out;

    // Tab until the news list has the focus (past whatever else takes it);
    // each step starts where the one before ended.
    std::string first = press("Tab");
    for (int i = 0; i < 40 && !first.empty() && !first.starts_with("list item|"); ++i) first = press("Tab");
    ASSERT_EQ(first, announced(1));
    for (int n = 2; n <= count; ++n) ASSERT_EQ(press("Down"), announced(n));
    ASSERT_EQ(press("Home"), announced(1));
    ASSERT_EQ(press("End"), announced(count));
    ASSERT_EQ(press("Up"), announced(count - 1));
    // A page holds several cards.
    EXPECT_LT(pages("Prior", count - 1, 1).size(), std::size_t(count / 2));
    EXPECT_LT(pages("Next", 1, count).size(), std::size_t(count / 2));

    // The tree holds the card that has the focus.
    EXPECT_NE(read_once(launcher->pid()).out.find("    list item|" + title(count) + "|"), std::string::npos);
    listener.reset();
    close_window(*launcher);
}

}  // namespace
}  // namespace kestrove

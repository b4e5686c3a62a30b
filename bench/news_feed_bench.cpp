// The launcher's window with feeds of different sizes: the time from a news
// delivery to the next frame, the frames while the list scrolls, and the
// peak memory, each feed in a process of its own, against a short feed.
//
//   news_feed_bench [runs [FEED...]]  parent: each feed (or those named, after
//                                     the short one) `runs` times (default 3), medians
//   news_feed_bench --child FEED  one window, one delivery of one of the feeds below
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench_child.h"
#include "news_text.h"
#include "qt_toolkit.h"
#include "window/ui_bridge.h"

Q_IMPORT_QML_PLUGIN(Kestrove_UiPlugin)

namespace {

using kestrove::bench::median;
using kestrove::NewsFeed;
using kestrove::NewsItem;

struct Feed {
    const char* name;
    const char* description;
};
constexpr Feed feeds[] = {
    {"short", "3 items"},
    {"long", "200 items of 4 KiB"},
    {"tiny", "100,000 items"},
    {"title", "a 4 MiB word as title"},
    {"body", "4 MiB of words as body"},
    {"limits", "1,000 items of 16 KiB"},
    {"dense", "cards full to the bound"},
    {"emoji", "cards full of families"},
    {"marks", "letters under marks"},
};

std::string sentence_run(std::size_t bytes)
{
    const std::string sentence = "Os fazendeiros de Valentine pagam em dobro pelo milho até domingo. ";
    std::string text;
    while (text.size() < bytes) text += sentence;
    text.shrink_to_fit();  // as the feed's reader makes its texts
    return text;
}

NewsFeed make_feed(const std::string& name)
{
    NewsFeed feed{.updatedAt = "hoje às 18h", .news = {}};
    if (name == "short") {
        for (int i = 0; i < 3; ++i) feed.news.push_back({"12/05", "Chegou a temporada da colheita", sentence_run(140)});
    } else if (name == "long") {
        for (int i = 0; i < 200; ++i)
            feed.news.push_back({"12/05/2026", "Corrida de cavalos em Blackwater " + std::to_string(i) + sentence_run(40),
                                 sentence_run(4096)});
    } else if (name == "tiny") {
        for (int i = 0; i < 100000; ++i) feed.news.push_back({"1", "Aviso " + std::to_string(i), "ok"});
    } else if (name == "title") {
        feed.news.push_back({"12/05", std::string(4 << 20, 'W'), sentence_run(140)});
    } else if (name == "body") {
        feed.news.push_back({"12/05", "Chegou a temporada da colheita", sentence_run(4 << 20)});
    } else if (name == "limits") {
        // As much as the feed's limits allow: its 1,000 items sharing the 16
        // MiB of the body, each text a word without a break or many words.
        for (int i = 0; i < 1000; ++i)
            feed.news.push_back({std::string(1024, '1'), std::string(5 << 10, 'W'), sentence_run(10 << 10)});
    } else if (name == "emoji") {
        // Families of four, the longest common emoji, past what a card shows
        // of each text.
        const std::string family = "👨‍👩‍👧‍👦";
        std::string text, date;
        for (int i = 0; i < 800; ++i) text += family;
        for (std::size_t i = 0; i < std::size_t(kestrove::shown_unbroken); ++i) date += family;
        while (feed.news.size() < 1000 && (feed.news.size() + 1) * (2 * text.size() + date.size()) <= (16 << 20))
            feed.news.push_back({date, text, text});
    } else if (name == "marks") {
        // Texts of one letter under 4,095 acute accents: one character of
        // 4,096 units, far longer than any real one.
        std::string text = "a";
        for (int i = 0; i < 4095; ++i) text += "\u0301";
        while (feed.news.size() < 1000 && (feed.news.size() + 1) * 3 * text.size() <= (16 << 20))
            feed.news.push_back({text, text, text});
    } else {
        // The most a card is shown, in as many items as the body may hold:
        // title and body each as many words as a card shows, every word the
        // longest shown whole and so a line of its own, and the longest date.
        constexpr std::size_t word = kestrove::shown_unbroken + kestrove::kept_unbroken_end;
        const std::size_t words = std::size_t(kestrove::shown_characters) / (word + 1);
        std::string title, body;
        for (std::size_t i = 0; i < words; ++i) {
            title += std::string(word, 'W') + ' ';
            body += std::string(word, 'i') + ' ';
        }
        const std::string date(kestrove::shown_unbroken, '1');
        while (feed.news.size() < 1000 && (feed.news.size() + 1) * (title.size() + body.size() + date.size()) <= (16 << 20))
            feed.news.push_back({date, title, body});
    }
    return feed;
}

QQuickItem* find_item(QQuickItem* root, const char* name)
{
    if (root->objectName() == QLatin1String(name)) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = find_item(child, name)) return found;
    return nullptr;
}

// Milliseconds until the window has drawn its next frame (or -1 after 20 s).
double until_next_frame(QQuickWindow* window, const QElapsedTimer& since)
{
    QEventLoop loop;
    bool drawn = false;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window->update();
    loop.exec();
    QObject::disconnect(connection);
    return drawn ? double(since.nsecsElapsed()) / 1e6 : -1;
}

int run_child(const std::string& feed_name)
{
    kestrove::QtToolkit toolkit;
    auto window = toolkit.create_window();
    if (!window) {
        std::fprintf(stderr, "%s\n", window.error().c_str());
        return 1;
    }
    QQuickWindow* quick = nullptr;
    for (QWindow* top : QGuiApplication::topLevelWindows())
        if (auto* candidate = qobject_cast<QQuickWindow*>(top)) quick = candidate;
    if (!quick) return 1;
    quick->show();
    QElapsedTimer clock;
    clock.start();
    until_next_frame(quick, clock);
    QQuickItem* list = find_item(quick->contentItem(), "news_area");
    if (!list) return 1;

    NewsFeed feed = make_feed(feed_name);
    clock.restart();
    kestrove::deliver_news(**window, std::move(feed));
    const double delivery_ms = until_next_frame(quick, clock);

    // Down the list a screen and a half at a time, then to its end, then back up.
    double worst_step_ms = 0;
    double total_step_ms = 0;
    int steps = 0;
    const auto step = [&](double to) {
        clock.restart();
        QQmlProperty::write(list, "contentY", to);
        const double ms = until_next_frame(quick, clock);
        worst_step_ms = std::max(worst_step_ms, ms);
        total_step_ms += ms;
        ++steps;
    };
    const auto most = [&] {
        return list->property("originY").toDouble() + list->property("contentHeight").toDouble() - list->height();
    };
    for (int i = 1; i <= 40; ++i) step(std::min(i * 750.0, most()));
    clock.restart();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const double end_ms = until_next_frame(quick, clock);
    for (int i = 0; i < 40; ++i) step(std::max(list->property("contentY").toDouble() - 750.0,
                                              list->property("originY").toDouble()));

    int cards = 0;
    for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (item->objectName() == "news_card") ++cards;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("result %.2f %.2f %.2f %.2f %ld %d\n", delivery_ms, worst_step_ms, total_step_ms / steps, end_ms,
                usage.ru_maxrss, cards);
    std::fflush(stdout);
    _exit(0);
}

struct Sample {
    double delivery_ms = 0;
    double worst_step_ms = 0;
    double mean_step_ms = 0;
    double end_ms = 0;
    long peak_kib = 0;
    int cards = 0;
};

bool spawn_child(const char* self, const char* feed, Sample& sample)
{
    const auto result = kestrove::bench::child_line(self, feed, "result ");
    return result && std::sscanf(result->line.c_str(), "result %lf %lf %lf %lf %ld %d", &sample.delivery_ms,
                                 &sample.worst_step_ms, &sample.mean_step_ms, &sample.end_ms, &sample.peak_kib,
                                 &sample.cards) == 6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") return run_child(argv[2]);

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const kestrove::bench::ChildHome home;
    if (!home.made()) return 1;

    std::printf("%-6s %-24s %12s %12s %12s %12s %12s %6s\n", "feed", "", "to frame", "worst step", "mean step",
                "to end", "peak memory", "cards");
    const auto asked = [&](const Feed& feed) {
        if (argc <= 2 || std::string(feed.name) == "short") return true;
        return std::find(argv + 2, argv + argc, std::string(feed.name)) != argv + argc;
    };
    double short_peak = 0;
    for (const Feed& feed : feeds) {
        if (!asked(feed)) continue;
        std::vector<double> delivery, worst, mean, end, peak, cards;
        for (int i = 0; i < runs; ++i) {
            Sample sample;
            if (!spawn_child(argv[0], feed.name, sample)) {
                std::fprintf(stderr, "the %s feed's window gave no result\n", feed.name);
                return 1;
            }
            delivery.push_back(sample.delivery_ms);
            worst.push_back(sample.worst_step_ms);
            mean.push_back(sample.mean_step_ms);
            end.push_back(sample.end_ms);
            peak.push_back(double(sample.peak_kib));
            cards.push_back(sample.cards);
        }
        const double peak_kib = median(peak);
        if (std::string(feed.name) == "short") short_peak = peak_kib;
        std::printf("%-6s %-24s %9.1f ms %9.1f ms %9.1f ms %9.1f ms %8.1f MiB %6.0f   (%.2f × short)\n", feed.name,
                    feed.description, median(delivery), median(worst), median(mean), median(end), peak_kib / 1024.0,
                    median(cards), peak_kib / short_peak);
    }
    return 0;
}

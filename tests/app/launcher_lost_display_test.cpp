// Launchers whose X server goes away at moments spread over their start:
// each ends within the wait, without exit handlers or static destructors
// (OpenSSL's clean-up among them) running beside the start-up jobs' threads,
// and once its window was mapped as every other failed start does (status 1,
// "Error: " on the error output, no closing line), never by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "launcher_copy.h"
#include "net_environment.h"
#include "proc_stat.h"
#include "process_runner.h"
#include "test_certificates.h"
#include "test_server.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using Clock = std::chrono::steady_clock;

// What the moment of the loss is counted from: the set-up of the window
// system (the launcher's first window on its X server, as the map watcher
// read its creation; the window is made next), its window's map (the first
// frame is drawn), or its start-up jobs' first connection (their TLS
// handshakes begin).
enum class From { set_up, map, handshakes };

const char* name_of(From from)
{
    switch (from) {
    case From::set_up: return "the set-up";
    case From::map: return "the map";
    case From::handshakes: return "the first handshake";
    }
    return "";
}

struct Loss {
    From from = From::set_up;
    std::chrono::milliseconds after{0};  // from the event to the X server's end
    bool mapped = false;                 // the window was mapped before the loss
    int hops = 0;                        // connections the jobs had made by then
    // From the set-up to the map as the map watcher read them, where the run
    // awaited both.
    std::optional<std::chrono::milliseconds> set_up_to_map;
    std::string failure;  // what kept the run from losing its display as planned
    testing::ProcessResult ended;
    std::string log;  // what this run added to the log
};

// Each of the three HTTPS jobs follows ten redirects over connections that
// close after each answer, a TLS handshake per hop; the last hop never answers.
constexpr int hops_per_job = 11;
constexpr int https_jobs = 3;

// What only an end through exit() writes: Xlib's default handler just before
// it calls exit, Qt's static timers as their destructors run.
const char* const signs_of_exit[] = {"XIO:", "X connection to", "Timers cannot be stopped from another thread"};

// A copy of the launcher whose jobs talk to a loopback HTTPS server of its
// own, so that the server's first connection is this launcher's.
struct Lane {
    explicit Lane(const testing::CertificatePair& certificate) : server(testing::TestServer::https(certificate))
    {
        std::string config = testing::read_file(copy.config());
        const std::pair<std::string, std::string> jobs[] = {{"https://127.0.0.1:9/news.json", "news"},
                                                            {"https://127.0.0.1:9/stats", "stats"},
                                                            {"https://127.0.0.1:9/version.json", "version"}};
        testing::Response silent;
        silent.hang = true;
        for (const auto& [closed, job] : jobs) {
            for (int hop = 0; hop + 1 < hops_per_job; ++hop)
                server.route(path(job, hop), testing::Response::redirect(server.url(path(job, hop + 1))));
            server.route(path(job, hops_per_job - 1), silent);
            config.replace(config.find(closed), closed.size(), server.url(path(job, 0)));
        }
        testing::write_file(copy.config(), config);
    }

    static std::string path(const std::string& job, int hop) { return "/" + job + "/" + std::to_string(hop); }

    testing::LauncherCopy copy;
    testing::TestServer server;
};

// When the map watcher read the event that begins one of its lines
// ("created" or "mapped"), from the line's " at " and the number after it.
std::optional<Clock::time_point> read_at(const std::string& watched, const std::string& event)
{
    for (std::size_t start = 0, end; (end = watched.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(watched.data() + start, end - start);
        const std::size_t at = line.find(" at ");
        if (!line.starts_with(event + " ") || at == std::string_view::npos) continue;
        const std::string_view number = line.substr(at + 4);
        long long nanoseconds = 0;
        const auto [past, error] = std::from_chars(number.data(), number.data() + number.size(), nanoseconds);
        if (error != std::errc{} || past != number.data() + number.size()) return std::nullopt;
        return Clock::time_point(std::chrono::nanoseconds(nanoseconds));
    }
    return std::nullopt;
}

// Starts the lane's launcher on an X server of its own and ends that server
// `after` the event.
Loss lose_display(const Lane& lane, From from, std::chrono::milliseconds after)
{
    Loss loss;
    loss.from = from;
    const testing::LauncherCopy& copy = lane.copy;
    testing::XvfbServer x;
    const fs::path ready = copy.home / "watching";
    fs::remove(ready);
    ChildProcess watcher({"/usr/bin/python3", (testing::source_dir() / "tests/support/x11_map_watch.py").string(),
                          ready.string(), "Kestrove Launcher", "--created"},
                         {{"DISPLAY", x.display()}});
    if (!eventually([&] { return fs::exists(ready) || !watcher.running(); }, 30s) || !fs::exists(ready)) {
        loss.failure = "the map watcher did not start: " + watcher.wait(0ms).err;
        return loss;
    }
    auto env = copy.environment("xcb");
    env["DISPLAY"] = x.display();
    // The jobs reach the lane's server directly; the closed proxies stay for
    // every other address.
    env["no_proxy"] = "127.0.0.1";
    env["NO_PROXY"] = "127.0.0.1";
    const std::size_t logged = copy.log().size();
    const int connected = lane.server.connections();
    ChildProcess launcher({copy.launcher().string()}, env);

    std::optional<Clock::time_point> set_up_at;
    const auto set_up = [&] { return (set_up_at = read_at(watcher.output(), "created")).has_value(); };
    const auto mapped = [&] { return !watcher.running() && watcher.wait(0ms).exit_status == 0; };
    const auto handshakes = [&] { return lane.server.connections() > connected; };
    const auto await = [&](const std::function<bool()>& event, const char* what) {
        if (!eventually([&] { return event() || !launcher.running(); }, 60s) || !event())
            loss.failure = std::string("the launcher ended or hung before ") + what + ": " + launcher.wait(0ms).err;
        return loss.failure.empty();
    };
    // The span is taken between the watcher's reads of the two events, not
    // when this thread learns of them: a thread held up for as long as the
    // span would see both at once.
    if (await(set_up, "its window system was set up") && from != From::set_up &&
        await(mapped, "its window was mapped")) {
        if (const auto mapped_at = read_at(watcher.output(), "mapped"))
            loss.set_up_to_map = std::chrono::duration_cast<std::chrono::milliseconds>(*mapped_at - *set_up_at);
        else
            loss.failure = "the map watcher did not say when it read the map: " + watcher.output();
        if (loss.failure.empty() && from == From::handshakes) await(handshakes, "its jobs connected");
    }
    if (!loss.failure.empty()) return loss;

    const auto moment = from == From::set_up ? *set_up_at : Clock::now();
    std::this_thread::sleep_until(moment + after);
    loss.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moment);
    loss.hops = lane.server.connections() - connected;
    x.end();
    loss.ended = launcher.wait(60s);
    // A watcher that saw the map has ended with success; any other ends with
    // its connection.
    loss.mapped = watcher.wait(30s).exit_status == 0;
    loss.log = copy.log().substr(std::min(logged, copy.log().size()));
    return loss;
}

class LostDisplays : public ::testing::Test {
protected:
    LostDisplays() { net.trust(certificates.ca_file()); }

    // Launchers, `lanes` of them side by side, losing their displays at the
    // moments. A span from the set-up to the map is the lane's own: on a
    // loaded machine it is anything from half a second to a few, so each
    // lane first measures it, in a run that loses its display at the map
    // (the last of the losses).
    std::vector<Loss> lose_displays(From from, const std::vector<double>& parts,
                                    std::optional<std::chrono::milliseconds> span, int lanes) const
    {
        std::vector<std::unique_ptr<Lane>> all;
        for (int lane = 0; lane < lanes; ++lane) all.push_back(std::make_unique<Lane>(certificates.loopback()));
        std::vector<Loss> losses(parts.size() + (span ? 0 : static_cast<std::size_t>(lanes)));
        std::vector<std::thread> threads;
        for (int lane = 0; lane < lanes; ++lane)
            threads.emplace_back([&, lane] {
                const auto lose = [&](Loss& loss, From event, std::chrono::milliseconds after) {
                    try {
                        loss = lose_display(*all[static_cast<std::size_t>(lane)], event, after);
                    } catch (const std::exception& error) {
                        loss.failure = error.what();
                    }
                };
                std::optional<std::chrono::milliseconds> lane_span = span;
                const std::size_t measuring = parts.size() + static_cast<std::size_t>(lane);
                if (!span) {
                    Loss& measure = losses[measuring];
                    lose(measure, From::map, 0ms);
                    if (measure.failure.empty() && measure.set_up_to_map <= 0ms)
                        measure.failure = "the map came " + std::to_string(measure.set_up_to_map->count()) +
                                          " ms after the set-up: no span to lose the display in";
                    if (measure.failure.empty()) lane_span = measure.set_up_to_map;
                }
                for (auto i = static_cast<std::size_t>(lane); i < parts.size(); i += static_cast<std::size_t>(lanes)) {
                    if (!lane_span) {
                        losses[i].failure = "not run: launcher " + std::to_string(measuring) +
                                            " did not measure the span from the set-up to the map";
                        continue;
                    }
                    lose(losses[i], from, std::chrono::milliseconds(std::lround(parts[i] * double(lane_span->count()))));
                }
            });
        for (std::thread& thread : threads) thread.join();
        return losses;
    }

    testing::NetEnvironment net;
    testing::TestCertificates certificates;
};

// Before the map a loss may end as Qt or Mesa end it: while the back end is
// set up, or as the window is made, they may fault on the dead connection
// before either reports it.
void expect_ended_without_exit(const std::vector<Loss>& losses)
{
    std::string by_signal;
    for (std::size_t i = 0; i < losses.size(); ++i) {
        const Loss& loss = losses[i];
        SCOPED_TRACE("launcher " + std::to_string(i) + ", display lost " + std::to_string(loss.after.count()) +
                     " ms after " + name_of(loss.from));
        EXPECT_EQ(loss.failure, "");
        if (!loss.failure.empty()) continue;
        if (loss.ended.end_signal != 0)
            by_signal += std::to_string(loss.after.count()) + " ms" + (loss.mapped ? " mapped" : "") + ": signal " +
                         std::to_string(loss.ended.end_signal) + "; ";
        EXPECT_NE(loss.ended.end_signal, SIGKILL) << "it hung: " << loss.ended.err;
        for (const char* sign : signs_of_exit)
            EXPECT_EQ(loss.ended.err.find(sign), std::string::npos) << loss.ended.err;
        EXPECT_EQ(loss.log.find("Launcher encerrado."), std::string::npos) << loss.log;
        if (!loss.mapped) continue;
        EXPECT_EQ(loss.ended.end_signal, 0) << loss.ended.err;
        EXPECT_EQ(loss.ended.exit_status, 1) << loss.ended.err;
        EXPECT_NE(loss.ended.err.find("Error: "), std::string::npos) << loss.ended.err;
    }
    ::testing::Test::RecordProperty("ended_by_a_signal", by_signal);
}

// Where each launcher lost its display, for a case whose premise failed.
std::string moments_seen(const std::vector<Loss>& losses)
{
    std::string seen;
    for (const Loss& loss : losses) {
        seen += std::to_string(loss.after.count()) + " ms after " + name_of(loss.from);
        if (loss.set_up_to_map)
            seen += " (mapped " + std::to_string(loss.set_up_to_map->count()) + " ms after the set-up)";
        seen += loss.mapped ? ", mapped; " : "; ";
    }
    return seen;
}

// How many losses came at the moments the case is about.
using Premise = int (*)(const std::vector<Loss>&);

int inside_create_window(const std::vector<Loss>& losses)
{
    // Before the map, once Qt had set up its connection: a loss before that
    // fails the set-up, with Qt's text of a platform that cannot start.
    return static_cast<int>(std::ranges::count_if(losses, [](const Loss& loss) {
        return loss.failure.empty() && !loss.mapped &&
               loss.ended.err.find("no Qt platform plugin") == std::string::npos;
    }));
}

int before_the_jobs_connect(const std::vector<Loss>& losses)
{
    return static_cast<int>(
        std::ranges::count_if(losses, [](const Loss& loss) { return loss.mapped && loss.hops == 0; }));
}

int while_handshakes_remain(const std::vector<Loss>& losses)
{
    return static_cast<int>(std::ranges::count_if(
        losses, [](const Loss& loss) { return loss.hops > 0 && loss.hops < hops_per_job * https_jobs; }));
}

struct Moments {
    const char* name;
    From from;
    // After the event; none: the span from the set-up to the map, as the
    // lane's own launcher took it just before.
    std::optional<std::chrono::milliseconds> span;
    int half;  // of the moments: 0 the even ones, 1 the odd
    Premise premise;
};

// Of sixteen moments spread evenly over the span after the event, the even or
// the odd ones. Each half spans the whole range, and eight launchers, four
// side by side, keep a case short on two loaded cores. Over a fixed span they
// lie at i / 15 of it. Over the span from the set-up to the map they lie
// inside, at (i + 1) / 17 of it: the set-up ends a few milliseconds after the
// window that starts the span (a loss there fails the start), and the lane's
// measure lost its display at the map.
std::vector<double> parts_of(const Moments& at)
{
    constexpr int all = 16;
    std::vector<double> parts;
    for (int i = at.half; i < all; i += 2)
        parts.push_back(at.span ? double(i) / (all - 1) : double(i + 1) / (all + 1));
    return parts;
}

// The window is made in the span from the set-up to the map, where any
// moment may be a step of its own (the scene's types, the fonts, the
// pictures, the native window); the first frame, which the jobs wait for,
// takes a few hundred milliseconds after the map.
const Moments moments[] = {
    {"WhileTheWindowIsMadeEven", From::set_up, std::nullopt, 0, inside_create_window},
    {"WhileTheWindowIsMadeOdd", From::set_up, std::nullopt, 1, inside_create_window},
    {"WhileTheFirstFrameIsDrawnEven", From::map, 300ms, 0, before_the_jobs_connect},
    {"WhileTheFirstFrameIsDrawnOdd", From::map, 300ms, 1, before_the_jobs_connect},
    {"WhileTheJobsShakeHandsEven", From::handshakes, 300ms, 0, while_handshakes_remain},
    {"WhileTheJobsShakeHandsOdd", From::handshakes, 300ms, 1, while_handshakes_remain},
};

void PrintTo(const Moments& moments, std::ostream* out) { *out << moments.name; }

class LostDisplaysAt : public LostDisplays, public ::testing::WithParamInterface<Moments> {};

TEST_P(LostDisplaysAt, EndTheLauncherWithoutExitAndOnceMappedWithStatusOne)
{
    const Moments& at = GetParam();
    const auto losses = lose_displays(at.from, parts_of(at), at.span, 4);
    expect_ended_without_exit(losses);
    const int premised = at.premise(losses);
    RecordProperty("losses_at_the_moments_meant", premised);
    EXPECT_GT(premised, 0) << "no launcher lost its display at the moments this case is about: "
                           << moments_seen(losses);
    // Every X server, watcher, launcher and HTTPS server has ended.
    EXPECT_EQ(testing::children_of(::getpid()), std::vector<pid_t>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplaysAt, ::testing::ValuesIn(moments),
                         [](const ::testing::TestParamInfo<Moments>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrove

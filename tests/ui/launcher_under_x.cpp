/*
 * Helpers and a gtest fixture that run a copy of the built launcher on a private X display and
 * drive it with xdotool and ImageMagick import. The constructor builds a sandbox under `root`:
 * folders, the copied binary, a loopback config.json with a stalled package URL, and fake RedM and
 * xdg-open scripts. `environment` and `launch` start the copy inside that sandbox, and
 * `find_window` stores the `window_id` that every input method and `grab` then use, so it must
 * succeed first. `expect_screenshot` grabs the window until it stands still, saves the picture and
 * compares it with a reviewed one through `differing_share` and `drawn`. `AdoptedLauncher` waits
 * for launchers that this process inherits as subreaper.
 */
#include "launcher_under_x.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

#include "loopback_config.h"
#include "screenshot_file.h"
#include "window_probe.h"

namespace kestrove::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string env_or_fail(const char* name)
{
    // getenv returns null only when the variable is absent, so a variable set to an empty value
    // passes and comes back as an empty string.
    const char* value = std::getenv(name);
    if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Each search resumes after the end of the previous match, so matches never overlap: "aaaa"
    // holds "aa" twice, not three times.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::vector<std::string> lines_of(const fs::path& file)
{
    std::error_code missing;
    // The error_code overload keeps exists from throwing; an unreadable path counts as missing and
    // also yields no lines.
    if (!fs::exists(file, missing)) return {};
    std::vector<std::string> lines;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void write_program(const fs::path& path, const std::string& script)
{
    write_file(path, script);
    // This replaces the permissions with rwx for the owner only, which makes the script runnable
    // whatever the file was created with.
    fs::permissions(path, fs::perms::owner_all);
}

double differing_share(const QImage& a, const QImage& b, QRect region)
{
    // Pictures of different sizes count as wholly different, so a reference of the wrong size
    // always fails the thresholds.
    if (a.size() != b.size()) return 1;
    if (region.isEmpty()) region = a.rect();
    // Parts of the region outside the picture are dropped, so only existing scanlines and columns
    // are read.
    region &= a.rect();
    // Converting both pictures to RGB32 makes every scanline an array of QRgb, whatever format
    // each image was loaded in.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = region.top(); row <= region.bottom(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = region.left(); column <= region.right(); ++column) {
            const int d = std::max({std::abs(qRed(p[column]) - qRed(q[column])),
                                    std::abs(qGreen(p[column]) - qGreen(q[column])),
                                    std::abs(qBlue(p[column]) - qBlue(q[column]))});
            // A pixel differs only when some channel moves by more than 24: (100,100,100) against
            // (120,130,100) differs by 30 in green and counts, while (110,110,110) does not.
            if (d > 24) ++differing;
        }
    }
    // The count is a share of the region's area, so 4 differing pixels in a 100x10 region give
    // 0.004.
    return double(differing) / (double(region.width()) * region.height());
}

bool drawn(const QImage& image)
{
    QSet<QRgb> colours;
    // Sampling every fourth pixel in each direction reads 245 x 190 = 46550 pixels of a 980x760
    // grab; more than 500 distinct colours counts as drawn.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    return colours.size() > 500;
}

Places places_in(const std::function<void(LiveWindow&)>& state, const std::vector<std::string>& names)
{
    LiveWindow offscreen;
    // The caller's `state` runs before settle, so the item tree is laid out with the properties it
    // set.
    state(offscreen);
    offscreen.settle();
    Places places;
    for (const std::string& name : names) {
        const QQuickItem* item = offscreen.item(QString::fromStdString(name));
        // The item's own rectangle is mapped into scene coordinates, which are the window's
        // coordinates.
        QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // Only what a clipping ancestor (the left column while it scrolls) leaves in view.
        for (const QQuickItem* above = item->parentItem(); above != nullptr; above = above->parentItem())
            if (above->clip()) place &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        // A later name that repeats an earlier one overwrites its entry in the map.
        places[name] = place;
    }
    return places;
}

AdoptedLauncher::~AdoptedLauncher()
{
    // Nothing is killed once the launcher has ended or a status has already been recorded.
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    // Waiting after SIGKILL reaps the killed process once it has been adopted, so it does not stay
    // a zombie of this test.
    wait(std::chrono::seconds(10));
}

bool AdoptedLauncher::running() const
{
    // A process that has ended (also one not reaped yet) has no executable.
    std::error_code gone;
    // The error_code overload turns a missing /proc entry into false, so a process whose link has
    // gone is not running, and a recorded status short-circuits the check.
    return !status_ && fs::equivalent("/proc/" + std::to_string(pid_) + "/exe", executable_, gone);
}

int AdoptedLauncher::wait(std::chrono::milliseconds timeout)
{
    // The deadline only decides when SIGKILL is sent; the loop keeps polling after it until the
    // process is reaped or found gone, and a status already recorded returns at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool killed = false;
    while (!status_) {
        // Not this process's child until the script that started it has ended.
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the loop never blocks here and can
        // watch the deadline.
        const int reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == pid_) {
            // Any kill from here, or an end that is not a normal exit (a signal), records -1
            // instead of an exit code.
            status_ = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // ECHILD while the process still runs only means it has not been adopted yet, so polling
        // goes on.
        if (reaped < 0 && errno == ECHILD && !running()) {
            status_ = -1;  // ended and reaped by another process: its status is lost
            break;
        }
        // SIGKILL is sent once; afterwards the loop waits only to reap the process, with each turn
        // sleeping 10 ms.
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *status_;
}

LauncherUnderX::LauncherUnderX()
{
    // What the launcher starts and leaves behind (the update script and the
    // launcher it restarts) is reparented to this process, which can wait for it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // create_directories also creates missing parents and does nothing for folders that already
    // exist.
    for (const fs::path& folder : {bin, fake_bin, app, programs / "TeamSpeak 3 Client", temp})
        fs::create_directories(folder);
    // The launcher's temporary folder is restricted to the owner: rwx for the owner and nothing
    // for others.
    fs::permissions(temp, fs::perms::owner_all);
    // env_or_fail throws when KESTROVE_BUILD_DIR is unset, so the fixture fails before anything is
    // started.
    fs::copy_file(fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "kestrove-launcher", bin / "kestrove-launcher");
    net.trust(certificates.ca_file());
    // The packages never arrive: the voice-chat install stays busy while the test looks.
    server.route("/sc.ts3_plugin", Response{.hang = true});
    // Both package URLs in the config point at this hanging route.
    const std::string stalled = server.url("/sc.ts3_plugin");
    write_file(bin / "config.json", loopback_config(stalled, stalled));
    // RedM where the player once pointed the launcher, and a TeamSpeak 3 client.
    write_program(fake_bin / "RedM.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + redm_args.string() + "\"\n");
    // The stored path makes the launcher find RedM at the fake script.
    write_file(app / "redm_path.txt", (fake_bin / "RedM.exe").string());
    // An empty file is enough to stand where the TeamSpeak 3 client executable is looked for.
    write_file(programs / "TeamSpeak 3 Client" / "ts3client_win64.exe", "");
    // The fake xdg-open appends its first argument to `opened`, so several opened links accumulate
    // one per line.
    write_program(fake_bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + opened.string() + "\"\n");
}

LauncherUnderX::~LauncherUnderX() = default;

std::map<std::string, std::optional<std::string>> LauncherUnderX::environment() const
{
    // Every folder a launcher would use is inside `root`, so nothing touches the real home or
    // application data.
    return {{"HOME", (root / "home").string()},
            {"LOCALAPPDATA", local.string()},
            {"APPDATA", (root / "roaming").string()},
            {"PROGRAMFILES", programs.string()},
            {"PROGRAMFILES(X86)", (root / "programs-x86").string()},
            {"TMPDIR", temp.string()},
            {"USERNAME", "joão"},
            {"COMPUTERNAME", "MAQUINA"},
            {"KESTROVE_REGISTRY_FILE", std::nullopt},
            {"XDG_RUNTIME_DIR", root.path().string()},
            {"PATH", fake_bin.string() + ":" + env_or_fail("PATH")},
            // The toolkit's own look of the text field and its menu, whatever the machine prefers.
            {"QT_QUICK_CONTROLS_STYLE", std::nullopt},
            {"QT_QUICK_CONTROLS_CONF", std::nullopt},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DISPLAY", x.display()}};
}

std::unique_ptr<ChildProcess> LauncherUnderX::launch(const std::map<std::string, std::optional<std::string>>& changes)
{
    auto env = environment();
    // Each change replaces the base entry of the same name or adds a new one.
    for (const auto& [name, value] : changes) env[name] = value;
    auto launcher = std::make_unique<ChildProcess>(std::vector<std::string>{(bin / "kestrove-launcher").string()}, env);
    // An absent window is reported as a non-fatal failure with the launcher's stderr, its log and
    // the X server report, and the process is still returned to the caller.
    if (find_window() == 0) {
        // A 1 ms wait collects whatever status and error output the process has at that moment.
        const auto ended = launcher->wait(std::chrono::milliseconds(1));
        ADD_FAILURE() << "the launcher (status " << ended.exit_status << ") wrote: " << ended.err << "\nits log: "
                      << log_text() << "\n" << x.report();
    }
    return launcher;
}

int LauncherUnderX::find_window(int except_pid)
{
    // The X server may hand a new client the ids of one that left, so an
    // earlier launcher's window is told apart by its process.
    window_id.clear();
    int pid = 0;
    // The search is retried until a matching window appears or 30 seconds pass.
    const bool found = eventually(
        [&] {
            // The anchored pattern matches only a window named exactly "Kestrove Launcher", and
            // only windows that are visible.
            const auto listed = run_process({"xdotool", "search", "--onlyvisible", "--name", "^Kestrove Launcher$"},
                                            {{"DISPLAY", x.display()}}, 20s);
            std::istringstream in(listed.out);
            for (std::string id; std::getline(in, id);) {
                const auto owner = run_process({"xdotool", "getwindowpid", id}, {{"DISPLAY", x.display()}}, 20s);
                // atoi yields 0 for output it cannot parse, and a failed lookup is skipped through
                // its exit status.
                pid = std::atoi(owner.out.c_str());
                if (owner.exit_status == 0 && pid != except_pid) {
                    window_id = id;
                    return true;
                }
            }
            return false;
        },
        30s);
    EXPECT_TRUE(found) << "no launcher window";
    // Only a found window returns its pid; otherwise 0, even if a pid was parsed along the way.
    return found ? pid : 0;
}

bool LauncherUnderX::jobs_answered() const
{
    // The log is read again on every call, so this can be polled while the launcher runs.
    const std::string text = log_text();
    return text.find("Status do servidor indisponível") != std::string::npos &&
           text.find("Notícias indisponíveis") != std::string::npos &&
           text.find("Estatísticas indisponíveis") != std::string::npos;
}

// A log that does not exist yet reads as empty text instead of throwing.
std::string LauncherUnderX::log_text() const { return fs::exists(log) ? read_file(log) : ""; }

void LauncherUnderX::serve_update(const std::string& version, const std::string& new_build)
{
    const fs::path build = root / "new-build";
    write_file(build, new_build);
    // sha256sum prints the hex digest, two spaces and the file name; keeping the first 64
    // characters leaves only the digest.
    std::string digest = run_process({"sha256sum", build.string()}).out;
    digest.resize(64);
    server.route("/KestroveLauncher.exe", Response{.body = new_build});
    server.route("/version.json", Response::json(R"({"version": ")" + version + R"(", "downloadUrl": ")" +
                                                 server.url("/KestroveLauncher.exe") + R"(", "sha256": ")" + digest +
                                                 "\"}"));
    // The manifest route has to exist before config.json points at it.
    point_config_at("/version.json");
}

void LauncherUnderX::serve_news(const std::string& feed)
{
    server.route("/news.json", Response::json(feed));
    point_config_at("/news.json");
}

void LauncherUnderX::point_config_at(const std::string& path)
{
    std::string config = read_file(bin / "config.json");
    // The loopback URL on port 9 is the placeholder the config holds for each document.
    const std::string closed = "https://127.0.0.1:9" + path;
    // find returns npos when the placeholder is absent, and replace then throws std::out_of_range,
    // so each path can be pointed only once per fixture.
    config.replace(config.find(closed), closed.size(), server.url(path));
    write_file(bin / "config.json", config);
}

std::string LauncherUnderX::x_tool(std::vector<std::string> argv)
{
    // A failing command is reported as a non-fatal failure with its stderr, and its stdout is
    // returned anyway.
    const auto result = run_process(std::move(argv), {{"DISPLAY", x.display()}}, 20s);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
}

QPoint LauncherUnderX::window_position()
{
    std::map<std::string, int> geometry;
    std::istringstream in(x_tool({"xdotool", "getwindowgeometry", "--shell", window_id}));
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            geometry[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    // A key that is absent reads as 0 through map::operator[].
    return {geometry["X"], geometry["Y"]};
}

void LauncherUnderX::click(QPointF at)
{
    // With `--window` the coordinates are relative to the launcher window, and they are truncated
    // to whole pixels.
    x_tool({"xdotool", "mousemove", "--window", window_id, "--sync", std::to_string(int(at.x())),
            std::to_string(int(at.y())), "click", "1"});
}

void LauncherUnderX::drag(QPointF at, QPoint by)
{
    // drag moves without `--window`, so the point is made absolute from the window position;
    // toPoint rounds, unlike click which truncates: at (20.6,30) in a window at (100,50) gives
    // (121,80).
    const QPoint from = window_position() + at.toPoint();
    const QPoint to = from + by;
    x_tool({"xdotool", "mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1",
            "mousemove", "--sync", std::to_string(to.x()), std::to_string(to.y()), "mouseup", "1"});
}

void LauncherUnderX::wheel(QPointF at, int turns)
{
    // X reports the wheel as buttons 4 (up) and 5 (down).
    x_tool({"xdotool", "mousemove", "--window", window_id, "--sync", std::to_string(int(at.x())),
            std::to_string(int(at.y())), "click", "--repeat", std::to_string(std::abs(turns)), "--delay", "50",
            turns > 0 ? "5" : "4"});
}

void LauncherUnderX::type(const std::string& text)
{
    // `--` ends xdotool's options, so text that starts with a dash is typed and not read as an
    // option.
    x_tool({"xdotool", "windowfocus", "--sync", window_id, "type", "--delay", "15", "--", text});
}

void LauncherUnderX::key(const std::string& keys)
{
    // `keys` is passed as one key-sequence argument, with 15 ms between key presses.
    x_tool({"xdotool", "windowfocus", "--sync", window_id, "key", "--delay", "15", keys});
}

// These are absolute screen coordinates, because no `--window` is given.
void LauncherUnderX::pointer_away() { x_tool({"xdotool", "mousemove", "--sync", "1270", "890"}); }

QImage LauncherUnderX::grab()
{
    const QPoint at = window_position();
    const fs::path shot = root / "grab.png";
    // The crop is the window's 980x760 size at its screen position; `+repage` drops the crop's
    // offset so the PNG starts at 0,0.
    x_tool({"import", "-window", "root", "-crop", "980x760+" + std::to_string(at.x()) + "+" + std::to_string(at.y()),
            "+repage", shot.string()});
    // RGB32 matches what differing_share compares, and it lets the == test in expect_screenshot
    // compare grabs of the same format.
    return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
}

void LauncherUnderX::expect_screenshot(const std::string& name, const std::vector<QRect>& close, QRect shown)
{
    const fs::path reference = fs::path(env_or_fail("KESTROVE_SOURCE_DIR")) / "tests/ui/reference" / (name + ".png");
    // A missing reference file gives a null image, which switches the function to saving the
    // picture and reporting it for review.
    const QImage expected(QString::fromStdString(reference.string()));
    const auto picture = [&](const QImage& window) { return shown.isEmpty() ? window : window.copy(shown); };
    // `close` parts are given in window pixels and are shifted into the shown picture: with shown
    // at (100,200), the part (150,260,40,20) becomes (50,60,40,20).
    const auto in_picture = [&](QRect part) { return part.translated(-shown.topLeft()); };
    const auto whole_share = [&](const QImage& window) { return differing_share(picture(window), expected); };
    const auto part_share = [&](const QImage& window, QRect part) {
        return differing_share(picture(window), expected, in_picture(part));
    };
    const auto matches = [&](const QImage& window) {
        // The whole picture may differ in under 0.4% of its pixels, and each close part in under
        // 1%.
        return whole_share(window) < 0.004 &&
               std::ranges::all_of(close, [&](QRect part) { return part_share(window, part) < 0.01; });
    };
    // A state a click asked for may be drawn a moment later: the window is
    // awaited until it stands still and looks as reviewed, or the time is up.
    // A focused field's cursor blinks between two pictures, so the window
    // stands still once a picture repeats either of the two grabbed before
    // it: of any three grabs of a blink two are alike, however long a grab
    // takes on a loaded machine.
    QImage before_previous;
    QImage previous;
    QImage current;
    bool still = false;
    eventually(
        [&] {
            current = grab();
            // A picture counts as still only when it is drawn and equals one of the two grabs
            // before it.
            still = drawn(current) && (current == previous || current == before_previous);
            before_previous = std::exchange(previous, current);
            // Without a reference the loop stops as soon as the window is still; with one it also
            // waits for a match, and after 15 s `current` holds the last grab.
            return still && (expected.isNull() || matches(current));
        },
        15s);
    const auto file = save_screenshot(fs::path(env_or_fail("KESTROVE_BUILD_DIR")) / "screenshots", current_test_case(),
                                      name, picture(current), shown.isEmpty() ? QImage() : current);
    // The assertion is fatal, so the comparisons below run only when the picture was saved.
    ASSERT_TRUE(file) << file.error();
    const fs::path& saved = *file;
    EXPECT_TRUE(still) << "the window never stood still; its last picture is " << saved;
    if (expected.isNull()) {
        ADD_FAILURE() << "no reviewed picture " << reference << "; look at " << saved
                      << " and, when it is right, copy it there";
        return;
    }
    // The thresholds are checked again on the final grab, so a failure names the saved file and
    // the part that differs.
    EXPECT_LT(whole_share(current), 0.004) << saved << " differs from the reviewed " << reference;
    for (const QRect& part : close)
        EXPECT_LT(part_share(current, part), 0.01)
            << saved << " differs from the reviewed " << reference << " in " << part.x() << "," << part.y() << " "
            << part.width() << "x" << part.height();
}

}  // namespace kestrove::testing

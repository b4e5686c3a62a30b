// TeamSpeak 3 settings pre-configuration on real SQLite files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <thread>

#include "env_override.h"
#include "installer/process_control.h"
#include "installer/ts3_settings.h"
#include "log_capture.h"
#include "progress_recorder.h"
#include "settings_db.h"
#include "spawned_program.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

using testing::SettingsDb;
using testing::SettingsRow;
using testing::TempDir;
using testing::WindowRecord;

// APPDATA, LOCALAPPDATA and COMPUTERNAME are pointed at the temp folder and a fixed name. So
// settings.db lies under Roaming/TS3Client and the marker under Local/KestroveLauncher.
class Ts3Settings : public ::testing::Test {
protected:
    Ts3Settings()
    {
        env.set("APPDATA", (dir / "Roaming").string())
            .set("LOCALAPPDATA", (dir / "Local").string())
            .set("COMPUTERNAME", "RANCHO-PC");
        config.teamSpeakHost = "ts.kestrove.example:9987";
    }

    std::expected<void, std::string> run()
    {
        auto result = preconfigure_teamspeak(config, recorder->progress(), options);
        recorder->run_pending();
        return result;
    }

    std::filesystem::path db_path() const { return dir / "Roaming" / "TS3Client" / "settings.db"; }
    std::filesystem::path marker() const { return dir / "Local" / "KestroveLauncher" / "ts3_preconfig_done"; }

    TempDir dir;
    testing::EnvOverride env;
    testing::LogCapture log;
    // guard is declared before recorder, so it is destroyed after it and uninstalls the event loop
    // at the end of each test.
    testing::RecorderGuard guard;
    // install makes the recorder the process event loop before the first run posts anything.
    std::shared_ptr<testing::ProgressRecorder> recorder = testing::ProgressRecorder::install();
    LauncherConfig config;
    // A 200 ms busy timeout keeps the lock failure test short. close_pause is zero, and processes
    // comes from testing::own_processes().
    SettingsOptions options{.busy_timeout = std::chrono::milliseconds(200),
                            .close_pause = std::chrono::milliseconds(0),
                            .processes = testing::own_processes()};
};

TEST_F(Ts3Settings, NewDatabaseGetsTheSixRowsThenTheMarkerAndTheLogLine)
{
    // The before and after stamps bound the written timestamp. settings_timestamp counts whole
    // seconds, dropping milliseconds, as the last test shows.
    const auto before = settings_timestamp(std::chrono::system_clock::now());
    ASSERT_TRUE(run());
    const auto after = settings_timestamp(std::chrono::system_clock::now());

    SettingsDb db(db_path());
    const auto whisper = db.rows("WhisperReceive");
    ASSERT_EQ(whisper.size(), 2u);
    // All six rows share the single stamp taken here, and the marker text ends with that same
    // value.
    const std::int64_t stamp = whisper[0].timestamp;
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(whisper, (std::vector<SettingsRow>{{stamp, "PlayNotifySound", "0"}, {stamp, "AutoShowHistory", "0"}}));
    EXPECT_EQ(db.rows("Notifications"), (std::vector<SettingsRow>{{stamp, "SoundPack", "nosounds"}}));
    EXPECT_EQ(db.rows("Connecting"), (std::vector<SettingsRow>{{stamp, "LastUsedServer", "ts.kestrove.example:9987"},
                                                       {stamp, "LastUsedServerNickName", "RANCHO-PC"},
                                                       {stamp, "LastUsedServerSoundPack", "nosounds"}}));

    EXPECT_EQ(testing::read_file(marker()), "aplicado em " + std::to_string(stamp));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Pré-configuração do TS3 aplicada: apelido 'RANCHO-PC', servidor "
                                                    "'ts.kestrove.example:9987', sons desativados, whisper silencioso."});
    // The step posts one window update, at 95.
    EXPECT_EQ(recorder->records, (std::vector<WindowRecord>{{95, "Pré-configurando o TeamSpeak..."}}));
    EXPECT_TRUE(is_ts3_preconfig_done());
}

TEST_F(Ts3Settings, MarkerFileOrFolderMeansNothingIsDone)
{
    // Either a marker file or a marker folder makes the run succeed without touching the database,
    // the window or the log.
    for (bool as_folder : {false, true}) {
        std::filesystem::remove_all(marker());
        if (as_folder)
            std::filesystem::create_directories(marker());
        else
            testing::write_file(marker(), "anything");
        ASSERT_TRUE(run());
        EXPECT_FALSE(std::filesystem::exists(db_path()));
        EXPECT_TRUE(recorder->records.empty());
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(Ts3Settings, MarkerAppearingMeanwhileStopsBeforeTheDatabase)
{
    // on_post fires when the step posts its update, so the marker appears after the step's first
    // check. The step must check again after posting, stop before opening the database, and leave
    // the other launcher's text in place.
    recorder->on_post = [&] { testing::write_file(marker(), "other launcher"); };
    ASSERT_TRUE(run());
    EXPECT_FALSE(std::filesystem::exists(db_path()));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Pré-configuração do TS3 já aplicada anteriormente; não sobrescrevendo."});
    EXPECT_EQ(testing::read_file(marker()), "other launcher");
}

TEST_F(Ts3Settings, EveryOldRowOfAKeyIsReplacedAndOtherKeysStay)
{
    std::filesystem::create_directories(db_path().parent_path());
    {
        SettingsDb db(db_path());
        db.exec("CREATE TABLE Connecting (timestamp INTEGER, key TEXT, value TEXT)");
        // The table starts with rowids 1, 2 and 3: two LastUsedServer rows, stamped 1 and 3, and a
        // Bookmarks row.
        db.exec("INSERT INTO Connecting VALUES (1, 'LastUsedServer', 'old.example'), (2, 'Bookmarks', 'mine'), "
                "(3, 'LastUsedServer', 'older.example')");
    }
    ASSERT_TRUE(run());
    ASSERT_TRUE(run());  // the marker stops a second run
    std::filesystem::remove(marker());
    // After the marker is removed, the rows are written a second time, and this must replace them
    // rather than add to them.
    ASSERT_TRUE(run());  // without it the rows are replaced again, not doubled

    SettingsDb db(db_path());
    const auto rows = db.rows("Connecting");
    // The old LastUsedServer rows are deleted and new ones inserted at higher rowids. So ORDER BY
    // rowid gives Bookmarks (rowid 2) first, followed by the three new Connecting rows. A
    // timestamp above 3 shows the row was freshly written.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (SettingsRow{2, "Bookmarks", "mine"}));
    EXPECT_EQ(rows[1].key, "LastUsedServer");
    EXPECT_EQ(rows[1].value, "ts.kestrove.example:9987");
    EXPECT_GT(rows[1].timestamp, 3);
}

TEST_F(Ts3Settings, NicknameFallsBackAndAnEmptyHostIsWrittenAsConfigured)
{
    // Without COMPUTERNAME, the nickname falls back to "Jogador". The empty host is written and
    // logged as it is.
    env.unset("COMPUTERNAME");
    config.teamSpeakHost = "";
    ASSERT_TRUE(run());
    SettingsDb db(db_path());
    const auto rows = db.rows("Connecting");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value, "");
    EXPECT_EQ(rows[1].value, "Jogador");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Pré-configuração do TS3 aplicada: apelido 'Jogador', servidor "
                                                    "'', sons desativados, whisper silencioso."});
}

TEST_F(Ts3Settings, FailedInsertKeepsThePlayersRowAndWritesNoMarker)
{
    std::filesystem::create_directories(db_path().parent_path());
    {
        SettingsDb db(db_path());
        // This table lacks the timestamp column, so the step's insert for SoundPack fails.
        db.exec("CREATE TABLE Notifications (key TEXT, value TEXT)");
        db.exec("INSERT INTO Notifications VALUES ('SoundPack', 'player-choice')");
    }
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Falha ao gravar Notifications.SoundPack: table Notifications has no column named timestamp");

    SettingsDb db(db_path());
    // WhisperReceive is written before Notifications and keeps its two rows. Connecting comes
    // after and stays empty, so each table's writes stand on their own.
    EXPECT_EQ(db.rows("WhisperReceive").size(), 2u);
    // A plain query is used because SettingsDb::rows also selects timestamp, which this table
    // lacks, so it would return nothing.
    sqlite3* raw = nullptr;
    sqlite3_open(db_path().c_str(), &raw);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "SELECT key, value FROM Notifications", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "player-choice");
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(raw);
    EXPECT_TRUE(db.rows("Connecting").empty());
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

TEST_F(Ts3Settings, DatabaseLockedPastTheBusyTimeOutFailsAndLosesNothing)
{
    std::filesystem::create_directories(db_path().parent_path());
    SettingsDb holder(db_path());
    holder.exec("CREATE TABLE WhisperReceive (timestamp INTEGER, key TEXT, value TEXT)");
    holder.exec("INSERT INTO WhisperReceive VALUES (7, 'PlayNotifySound', '1')");
    // The exclusive transaction on another connection makes the step's first write wait out
    // busy_timeout and then fail.
    holder.exec("BEGIN EXCLUSIVE");
    // Long enough that a write which gave up at once could not take as long.
    options.busy_timeout = std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_GE(std::chrono::steady_clock::now() - start, options.busy_timeout);
    EXPECT_EQ(result.error(), "Falha ao gravar WhisperReceive.PlayNotifySound: database is locked");
    holder.exec("COMMIT");
    // After the commit, the held row is unchanged: stamp 7, value "1".
    EXPECT_EQ(holder.rows("WhisperReceive"), (std::vector<SettingsRow>{{7, "PlayNotifySound", "1"}}));
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// The one case at the real 5000 ms: a lock released after a second is waited for.
TEST_F(Ts3Settings, LockReleasedWithinFiveSecondsIsWaitedFor)
{
    // This uses the default busy timeout from a default-built SettingsOptions instead of the
    // fixture's 200 ms.
    options.busy_timeout = SettingsOptions{}.busy_timeout;
    std::filesystem::create_directories(db_path().parent_path());
    SettingsDb holder(db_path());
    holder.exec("CREATE TABLE WhisperReceive (timestamp INTEGER, key TEXT, value TEXT)");
    holder.exec("BEGIN EXCLUSIVE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        holder.exec("COMMIT");
    });
    auto result = run();
    // The thread is joined before the result is checked, so holder is no longer in use by then.
    release.join();
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(std::filesystem::exists(marker()));
}

TEST_F(Ts3Settings, DamagedOrUnusablePlacesFailWithTheirTexts)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string error;
    };
    // Each case breaks a later point of the run. Opening fails on a folder, and the first write
    // fails on 4096 bytes that are not a database. The marker fails only after every row has been
    // written.
    const Case cases[] = {
        {"settings folder is a file", [&] { testing::write_file(dir / "Roaming" / "TS3Client", "x"); },
         "Falha ao criar pasta TS3Client: Not a directory (os error 20)"},
        {"settings.db is a folder", [&] { std::filesystem::create_directories(db_path()); },
         "Falha ao abrir settings.db: unable to open database file"},
        {"settings.db is not a database", [&] { testing::write_file(db_path(), std::string(4096, 'Z')); },
         "Falha ao gravar WhisperReceive.PlayNotifySound: file is not a database"},
        {"app folder is a file", [&] { testing::write_file(dir / "Local" / "KestroveLauncher", "x"); },
         "Falha ao gravar marcador: Not a directory (os error 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Roaming and Local are cleared before each case, so each case starts from nothing.
        std::filesystem::remove_all(dir / "Roaming");
        std::filesystem::remove_all(dir / "Local");
        c.prepare();
        auto result = run();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        // No failure may leave the step looking done.
        EXPECT_FALSE(is_ts3_preconfig_done());
    }
    // The last case wrote every row before its marker failed.
    EXPECT_EQ(SettingsDb(db_path()).rows("Connecting").size(), 3u);
}

// A running client holds settings.db: it is ended before the database is
// opened, also when the open then fails.
TEST_F(Ts3Settings, TeamSpeakIsClosedBeforeTheDatabaseIsOpened)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"settings.db opens", [] {}, std::nullopt},
        {"settings.db is a folder", [&] { std::filesystem::create_directories(db_path()); },
         "Falha ao abrir settings.db: unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "Roaming");
        std::filesystem::remove_all(dir / "Local");
        c.prepare();
        // The log keeps lines from earlier cases, so this case's lines are counted from here.
        const std::size_t before = log.lines().size();
        testing::SpawnedProgram client(testing::copy_program(dir / "bin", "ts3client_win64.exe"), {"60"});
        auto result = run();
        // A success maps to nullopt, so one comparison checks both the success case and the
        // failure case.
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error()), c.error);
        ASSERT_TRUE(client.wait_for_end(std::chrono::seconds(10)));
        EXPECT_EQ(client.end_signal(), SIGKILL);
        const auto lines = log.lines();
        ASSERT_GE(lines.size(), before + 2);
        EXPECT_EQ(lines[before], "Fechando 'ts3client_win64'...");
        EXPECT_EQ(lines[before + 1],
                  "Processo 'ts3client_win64.exe' (PID " + std::to_string(client.pid()) + ") terminado.");
    }
}

TEST(Ts3SettingsTimestamp, ClockBefore1970GivesZero)
{
    using namespace std::chrono;
    // A clock before 1970 gives 0. At 1700000000 s plus 999 ms, the milliseconds are dropped,
    // giving 1700000000.
    EXPECT_EQ(settings_timestamp(system_clock::time_point(seconds(-5))), 0);
    EXPECT_EQ(settings_timestamp(system_clock::time_point(seconds(1700000000) + milliseconds(999))), 1700000000);
}

}  // namespace
}  // namespace kestrove

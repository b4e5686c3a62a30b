/*
 * Writes six fixed TeamSpeak 3 client settings into the client's settings.db once per user, then
 * leaves a marker file so later calls return at once. preconfigure_teamspeak closes the client,
 * opens or creates the database and hands each row to write_row, which replaces that key's rows
 * inside one immediate transaction. write_row gets its statements from a StatementCache that keeps
 * one prepared statement per SQL text. The cache must be destroyed before the Database handle
 * closes the connection, and its inner scope and declaration order ensure this.
 */
#include "installer/ts3_settings.h"

#include <map>
#include <memory>
#include <sqlite3.h>
#include <system_error>
#include <vector>

#include "installer/process_control.h"
#include "log/log.h"
#include "platform/env.h"
#include "platform/whole_file.h"
#include "records/paths.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// Deleter for the Database handle; sqlite3_close_v2 does nothing on a null pointer, so an open
// that never produced a handle is harmless here.
struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Prepared statements kept for the connection's life, by SQL text.
class StatementCache {
public:
    // Borrows the connection without owning it; the connection must outlive the cache, because the
    // destructor finalizes against it.
    explicit StatementCache(sqlite3* db) : db_(db) {}
    // Copying is deleted because two copies would finalize the same statements twice.
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache()
    {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    }

    // A cached statement is reset and its bindings are cleared before it is handed out again, so
    // values bound for one row never carry into the next. A statement that fails to prepare yields
    // nullptr and is not cached, so the same text is prepared anew on the next call. The three
    // tables written here each get their own DELETE and INSERT text, so six statements end up
    // cached.
    sqlite3_stmt* get(const std::string& sql)
    {
        if (auto found = statements_.find(sql); found != statements_.end()) {
            sqlite3_reset(found->second);
            sqlite3_clear_bindings(found->second);
            return found->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return nullptr;
        statements_.emplace(sql, statement);
        return statement;
    }

private:
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away right after binding; the
// explicit length means no terminator is needed.
bool bind_text(sqlite3_stmt* statement, int index, const std::string& text)
{
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

// Resetting right after the step releases the statement before COMMIT. Only SQLITE_DONE counts as
// success, so a step that returns a row also fails.
bool run(sqlite3_stmt* statement)
{
    const int status = sqlite3_step(statement);
    sqlite3_reset(statement);
    return status == SQLITE_DONE;
}

// One row replaces every earlier row of its key. The delete and the insert
// share one transaction, so a failed insert never loses the player's old row.
[[nodiscard]] std::expected<void, std::string> write_row(sqlite3* db, StatementCache& cache, const SettingsRow& row,
                                                         std::int64_t timestamp)
{
    // IMMEDIATE takes the write lock at the start, so a locked database is waited on here under
    // the connection's busy timeout rather than at the first write.
    bool done = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (done) {
        // The table is created on demand, so a fresh, empty settings.db receives the rows too.
        const std::string create =
            "CREATE TABLE IF NOT EXISTS " + row.table + " (timestamp INTEGER, key TEXT, value TEXT)";
        done = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (done) {
        sqlite3_stmt* remove = cache.get("DELETE FROM " + row.table + " WHERE key = ?1");
        done = remove && bind_text(remove, 1, row.key) && run(remove);
    }
    if (done) {
        sqlite3_stmt* insert = cache.get("INSERT INTO " + row.table + " (timestamp, key, value) VALUES (?1, ?2, ?3)");
        done = insert && sqlite3_bind_int64(insert, 1, timestamp) == SQLITE_OK && bind_text(insert, 2, row.key) &&
               bind_text(insert, 3, row.value) && run(insert);
    }
    if (done) done = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (done) return {};
    // The failing statement's message, taken before the rollback replaces it.
    std::string message = sqlite3_errmsg(db);
    // When BEGIN itself failed, no transaction is open and autocommit is still on, so no rollback
    // is sent.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return std::unexpected(std::move(message));
}

}  // namespace

// The error code is dropped: a marker path that cannot be examined reads as not done, so the
// settings get written.
bool is_ts3_preconfig_done()
{
    std::error_code ignored;
    return fs::exists(ts3_preconfig_marker_path(), ignored);
}

// duration_cast truncates toward zero, so 1.9 s after the epoch gives 1.
std::int64_t settings_timestamp(std::chrono::system_clock::time_point now)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::expected<void, std::string> preconfigure_teamspeak(const LauncherConfig& config, const ProgressSink& progress,
                                                        const SettingsOptions& options)
{
    // The marker is checked before the progress report, so a finished pre-configuration reports no
    // progress; the second check logs and returns without touching the database.
    if (is_ts3_preconfig_done()) return {};
    progress(95, "Pré-configurando o TeamSpeak...");
    if (is_ts3_preconfig_done()) {
        log_line("Pré-configuração do TS3 já aplicada anteriormente; não sobrescrevendo.");
        return {};
    }
    // The client is ended before the database is opened, using the caller's pause and process
    // scope.
    close_teamspeak(options.close_pause, options.processes);

    const fs::path settings_dir = ts3_settings_dir();
    std::error_code error;
    fs::create_directories(settings_dir, error);
    if (error) return std::unexpected("Falha ao criar pasta TS3Client: " + platform::system_error_text(error.value()));

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2((settings_dir / "settings.db").c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    // Ownership is taken before the status check because sqlite3_open_v2 can return a handle even
    // on failure, and that handle must still be closed; it also supplies the error text, while a
    // null handle falls back to the result code's generic text.
    Database db(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(std::string("Falha ao abrir settings.db: ") + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
    sqlite3_extended_result_codes(db.get(), 1);
    // Makes a locked database be retried for up to the option's milliseconds (5000 by default)
    // instead of failing at once.
    sqlite3_busy_timeout(db.get(), static_cast<int>(options.busy_timeout.count()));

    // One timestamp serves all six rows and the marker text, so they all carry the same second.
    const std::int64_t timestamp = settings_timestamp(std::chrono::system_clock::now());
    const std::string nickname = platform::env_var("COMPUTERNAME").value_or("Jogador");
    const std::vector<SettingsRow> rows{
        {"WhisperReceive", "PlayNotifySound", "0"},
        {"WhisperReceive", "AutoShowHistory", "0"},
        {"Notifications", "SoundPack", "nosounds"},
        {"Connecting", "LastUsedServer", config.teamSpeakHost},
        {"Connecting", "LastUsedServerNickName", nickname},
        {"Connecting", "LastUsedServerSoundPack", "nosounds"},
    };
    {
        // Declared after db, so on any return from the loop the cache's statements are finalized
        // before the connection closes.
        StatementCache cache(db.get());
        for (const SettingsRow& row : rows) {
            // The first failing row stops the loop. Rows already committed stay, and because no
            // marker is written, the next call runs every row again.
            if (auto written = write_row(db.get(), cache, row, timestamp); !written)
                return std::unexpected("Falha ao gravar " + row.table + "." + row.key + ": " + written.error());
        }
    }

    fs::create_directories(app_dir(), error);
    // The marker is written only after every row has committed, so its presence means all six rows
    // went in.
    const std::string marker = "aplicado em " + std::to_string(timestamp);
    if (auto written = platform::write_whole_file(ts3_preconfig_marker_path(), marker); !written)
        return std::unexpected("Falha ao gravar marcador: " + written.error());
    log_line("Pré-configuração do TS3 aplicada: apelido '" + nickname + "', servidor '" + config.teamSpeakHost +
             "', sons desativados, whisper silencioso.");
    return {};
}

}  // namespace kestrove

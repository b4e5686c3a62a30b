// A TeamSpeak 3 settings.db opened by the test itself, as the client would
// hold it, to set up tables and read back the rows the launcher wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace kestrove::testing {

struct SettingsRow {
    std::int64_t timestamp;
    std::string key;
    std::string value;
    friend bool operator==(const SettingsRow&, const SettingsRow&) = default;
};

class SettingsDb {
public:
    explicit SettingsDb(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &db_); }
    ~SettingsDb() { sqlite3_close(db_); }
    SettingsDb(const SettingsDb&) = delete;
    SettingsDb& operator=(const SettingsDb&) = delete;

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message ? message : "");
            sqlite3_free(message);
        }
    }
    // The table's rows in the order they were written; none when it does not exist.
    std::vector<SettingsRow> rows(const std::string& table)
    {
        std::vector<SettingsRow> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, ("SELECT timestamp, key, value FROM " + table + " ORDER BY rowid").c_str(), -1,
                               &statement, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            out.push_back({sqlite3_column_int64(statement, 0),
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))});
        }
        sqlite3_finalize(statement);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

inline void PrintTo(const SettingsRow& row, std::ostream* out)
{
    *out << "{" << row.timestamp << ", " << row.key << ", " << row.value << "}";
}

}  // namespace kestrove::testing

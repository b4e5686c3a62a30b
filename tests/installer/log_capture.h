// The launcher's log for one test: init_log into a temporary folder, and
// the lines written so far without their time stamps.
#pragma once

#include <string>
#include <vector>

#include "log/log.h"
#include "temp_dir.h"

namespace kestrove::testing {

class LogCapture {
public:
    LogCapture() { init_log(dir_.path()); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        const auto file = dir_.path() / "logs" / "launcher.log";
        if (!std::filesystem::exists(file)) return out;
        const std::string text = read_file(file);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            // "YYYY-MM-DD hh:mm:ss " precedes every message.
            out.push_back(text.substr(start + 20, end - start - 20));
            start = end + 1;
        }
        return out;
    }

    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    TempDir dir_;
};

}  // namespace kestrove::testing

#include <gtest/gtest.h>

#include <chrono>

#include "http/http.h"
#include "installer/download.h"
#include "jobs/news_job.h"
#include "jobs/server_status_job.h"
#include "jobs/stats_job.h"
#include "jobs/version_check_job.h"

namespace kestrove {
namespace {

using namespace std::chrono_literals;

// Each request's wait as the launcher gives it. The job tests wait on short
// time-outs of their own, so that none waits out a real one; these rows are
// what holds the real ones.
TEST(RequestTimeouts, EachRequestWaitsAsLongAsItsRowSays)
{
    const struct {
        const char* request;
        std::chrono::milliseconds given;
        std::chrono::milliseconds expected;
    } rows[] = {
        {"news feed", news_timeout, 8s},
        {"statistics", stats_timeout, 30s},
        {"game-server status", status_timeout, 10s},
        {"version manifest", version_check_timeout, 10s},
        {"package download (the client's default, not set by the caller)", DownloadOptions{}.timeout, 30s},
        {"a client given no time-out", http::ClientOptions{}.timeout, 30s},
    };
    for (const auto& row : rows) EXPECT_EQ(row.given, row.expected) << row.request;
}

}  // namespace
}  // namespace kestrove

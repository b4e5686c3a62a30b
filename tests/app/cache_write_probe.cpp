// Writes the two caches again and again, as the jobs write them, until it is
// killed: cache_write_probe CACHE_FOLDER [named]. Every news.json is a whole
// feed of about 8 MiB and every stats.json whole totals, both numbered by
// round; "named" writes through named temporary files, as on a file system
// without unnamed ones.
#include <cstdio>
#include <string>
#include <string_view>

#include "jobs/job_request.h"
#include "platform/temp_file.h"
#include "records/records.h"
#include "records/stats_format.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const std::filesystem::path cache = argv[1];
    using kestrove::platform::TempNaming;
    const TempNaming naming =
        argc > 2 && std::string_view(argv[2]) == "named" ? TempNaming::always_named : TempNaming::unnamed_where_possible;
    const std::string filler(8'000, 'x');
    for (long round = 0;; ++round) {
        std::string feed = R"({"updatedAt":"round )" + std::to_string(round) + R"(","news":[)";
        for (int item = 0; item < 1000; ++item) feed += (item ? ",{\"body\":\"" : "{\"body\":\"") + filler + "\"}";
        feed += "]}";
        if (!kestrove::write_cache_file(cache / "news.json", feed, naming)) return 3;
        kestrove::ScoreboardTotals totals;
        totals.deaths = static_cast<double>(round);
        totals.last_update = std::string(100'000, 'y');
        if (!kestrove::write_cache_file(cache / "stats.json", kestrove::write_stats_json(totals), naming)) return 4;
    }
}

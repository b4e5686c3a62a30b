/*
 * Gives the start-up jobs their error texts and cache writes. request_failure_text chooses a
 * prefix by the step of the request that failed, and write_cache_file refuses texts larger than
 * the start-up will read before replacing the file whole; remove_cache_leftovers clears what
 * interrupted writers left.
 */
#include "jobs/job_request.h"

#include <system_error>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "platform/temp_file.h"
#include "records/paths.h"

namespace kestrove {

std::string request_failure_text(const http::Failure& failure, std::string_view build_text,
                                 std::string_view fetch_text)
{
    std::string_view what;
    // A failed status shares the fetch text; a failed body read has one fixed text for every job.
    switch (failure.step) {
    case http::FailureStep::build: what = build_text; break;
    case http::FailureStep::send:
    case http::FailureStep::status: what = fetch_text; break;
    case http::FailureStep::body: what = "Falha ao ler resposta"; break;
    }
    return std::string(what) + ": " + failure.description;
}

std::expected<void, std::string> write_cache_file(const std::filesystem::path& path, std::string_view text,
                                                  platform::TempNaming naming)
{
    // The start-up reads no more than this, and a cache it cannot read would
    // hide the one it replaces.
    if (text.size() > platform::largest_read_file) return std::unexpected(platform::file_too_large_text());
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return platform::replace_file(path, text, naming);
}

// The leftovers are looked for in the folder that holds the news cache.
void remove_cache_leftovers() { platform::remove_temp_leftovers(news_cache_path().parent_path()); }

}  // namespace kestrove

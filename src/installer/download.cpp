#include "installer/download.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "http/http.h"
#include "installer/file_digest.h"
#include "log/log.h"
#include "platform/env.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t transfer_buffer_size = 81'920;
constexpr double bytes_per_megabyte = 1'048'576.0;

std::string oversize_text(std::uint64_t limit)
{
    return "Download excede o limite de " + std::to_string(limit >> 20) + " MB e foi descartado.";
}

// One decimal with a point whatever the C locale says.
std::string megabytes(std::uint64_t bytes)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(bytes) / bytes_per_megabyte,
                                   std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The destination, always a file of its own: whatever stood at its name
// (an older download, a link) is removed first, so nothing is ever written
// through a link and a running executable's old file is simply replaced.
class DestinationFile {
public:
    static std::expected<DestinationFile, std::string> create(const fs::path& path)
    {
        std::error_code ignored;
        const fs::file_status standing = fs::symlink_status(path, ignored);
        if (fs::exists(standing) && !fs::is_directory(standing)) fs::remove(path, ignored);
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (file == nullptr) return std::unexpected(platform::system_error_text(errno));
        // Writes leave read by read already; stdio would copy them again.
        std::setvbuf(file, nullptr, _IONBF, 0);
        return DestinationFile(file);
    }

    std::expected<void, std::string> write(std::span<const char> bytes)
    {
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
            return std::unexpected(platform::system_error_text(errno ? errno : EIO));
        return {};
    }

    // A file system may report a failed write only when the file is closed.
    [[nodiscard]] std::expected<void, std::string> close()
    {
        errno = 0;
        const int closed = std::fclose(file_.release());
        if (closed != 0) return std::unexpected(platform::system_error_text(errno ? errno : EIO));
        return {};
    }

private:
    explicit DestinationFile(std::FILE* file) : file_(file) {}
    std::unique_ptr<std::FILE, FileCloser> file_;
};

// Takes the body read by read (each at most the transfer buffer's size, as
// the client is asked to deliver them): every read goes to the file at once
// and reports its progress, so a slow connection moves the bar as bytes come
// and a failure keeps all that arrived.
class BodyWriter {
public:
    BodyWriter(const fs::path& destination, std::string_view label, const ProgressSink& progress, std::uint64_t limit)
        : destination_(destination), label_(label), progress_(progress), limit_(limit)
    {
    }

    void start(const http::StreamHeaders& headers)
    {
        total_ = headers.content_length.value_or(0);
        if (total_ > limit_) {
            failure_ = oversize_text(limit_);
            return;
        }
        open();
    }

    bool take(std::span<const char> chunk)
    {
        if (!file_ || failure_) return false;
        if (received_ + chunk.size() > limit_) {
            failure_ = oversize_text(limit_);
            oversized_ = true;
            return false;
        }
        while (!chunk.empty()) {
            const std::size_t count = std::min(transfer_buffer_size, chunk.size());
            if (!write(chunk.first(count))) return false;
            chunk = chunk.subspan(count);
        }
        return true;
    }

    // After the whole body arrived: the close.
    [[nodiscard]] std::expected<void, std::string> finish()
    {
        if (!file_) open();
        if (failure_) return std::unexpected(*failure_);
        if (auto closed = file_->close(); !closed) return std::unexpected("Erro ao escrever arquivo: " + closed.error());
        file_.reset();
        return {};
    }

    // A failure of our own (file, disk, size) that ended the transfer.
    const std::optional<std::string>& failure() const { return failure_; }
    // The body passed the size limit: its file is garbage and may be huge.
    bool oversized() const { return oversized_; }

    // Closes and removes the file without a word.
    void abandon()
    {
        file_.reset();
        std::error_code ignored;
        fs::remove(destination_, ignored);
    }

private:
    void open()
    {
        auto created = DestinationFile::create(destination_);
        if (created) file_.emplace(std::move(*created));
        else failure_ = "Falha ao criar arquivo: " + created.error();
    }

    bool write(std::span<const char> bytes)
    {
        if (auto written = file_->write(bytes); !written) {
            failure_ = "Erro ao escrever arquivo: " + written.error();
            return false;
        }
        received_ += bytes.size();
        if (total_ != 0)
            progress_(download_percent(received_, total_), download_progress_text(label_, received_, total_));
        return true;
    }

    const fs::path& destination_;
    std::string_view label_;
    const ProgressSink& progress_;
    std::optional<DestinationFile> file_;
    std::optional<std::string> failure_;
    const std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::uint64_t received_ = 0;
    bool oversized_ = false;
};

std::string failure_text(const http::Failure& failure)
{
    switch (failure.step) {
    case http::FailureStep::build: return "Falha ao criar cliente HTTP: " + failure.description;
    case http::FailureStep::send: return "Falha ao conectar: " + failure.description;
    case http::FailureStep::status: return "Erro HTTP: " + failure.description;
    case http::FailureStep::body: break;
    }
    return "Erro ao ler stream: " + failure.description;
}

}  // namespace

double download_percent(std::uint64_t received, std::uint64_t total)
{
    return static_cast<double>(received) / static_cast<double>(total) * 70.0;
}

std::string download_progress_text(std::string_view label, std::uint64_t received, std::uint64_t total)
{
    return std::string(label) + "... " + megabytes(received) + " MB de " + megabytes(total) + " MB";
}

std::expected<void, std::string> download_file(std::string_view url, const fs::path& destination,
                                               std::string_view expected_sha256, std::string_view label,
                                               const ProgressSink& progress, const DownloadOptions& options)
{
    if (!http::passes_https_rule(url)) return std::unexpected("Download bloqueado: apenas HTTPS é permitido.");
    log_line("Baixando " + std::string(url));

    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    if (auto private_folder = platform::check_private_dir(folder); !private_folder)
        return std::unexpected(private_folder.error());

    http::Request request;
    request.url = std::string(url);
    http::ClientOptions client;
    client.timeout = options.timeout;
    client.https_redirects_only = true;

    BodyWriter writer(destination, label, progress, options.size_limit);
    auto fetched = http::fetch_stream(
        request, client, [&](const http::StreamHeaders& headers) { writer.start(headers); },
        [&](std::span<const char> chunk) { return writer.take(chunk); });
    if (writer.failure()) {
        if (writer.oversized()) writer.abandon();
        return std::unexpected(*writer.failure());
    }
    if (!fetched) return std::unexpected(failure_text(fetched.error()));
    if (auto finished = writer.finish(); !finished) return finished;

    auto digest = sha256_file_hex(destination);
    if (!digest) return std::unexpected("Erro ao calcular SHA-256: " + digest.error());
    if (!digest_matches(*digest, expected_sha256)) {
        std::error_code ignored;
        fs::remove(destination, ignored);
        return std::unexpected("Arquivo baixado falhou na verificação SHA-256 e foi descartado.");
    }
    return {};
}

}  // namespace kestrove

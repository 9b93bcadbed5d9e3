/*
 * Talks to the sync service over https with libcurl. Each call builds a Request: a fresh easy
 * handle limited to https, with timeouts and an answer Body capped at a given size. Its perform
 * returns the body only for a 2xx status and turns curl failures into short reasons. An upload
 * streams the compressed image from its own buffer as the multipart part "db", and a download is
 * capped at kMaxImageBytes. send_data and load_data chain these transfers with taking,
 * compressing, decompressing and installing the database image, and every key is checked before it
 * enters a URL path.
 */
#include "sync/protocol.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "sync/compression.h"
#include "sync/database_file.h"
#include "sync/error.h"
#include "sync/key.h"

namespace sync_page {

namespace {

// A new key is 24 characters; anything much longer is not one.
constexpr std::size_t kMaxKeyAnswer = 4096;

struct EasyFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// limit 0: the answer is read and dropped, whatever its size.
struct Body {
    std::string bytes;
    std::size_t limit;
    // Set only when the cap is hit, so perform can tell an oversized answer from any other write
    // failure.
    bool too_big = false;
};

// Curl calls this for each piece of the answer, and size times count is the piece length. Example
// with limit 4096: after 4000 bytes a 200-byte piece gives 4200 > 4096, so nothing is appended and
// too_big is set.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * count;
    if (body->limit == 0) return n;
    if (body->bytes.size() + n > body->limit) {
        body->too_big = true;
        return 0;  // makes curl stop with a write error
    }
    body->bytes.append(data, n);
    return n;
}

// Feeds the compressed image to curl from where it already lies, so the upload holds no second
// copy of it.
struct Source {
    std::string_view bytes;
    std::size_t pos = 0;
};

// Copies no more than curl offers, taken from pos onward. Example: 10 bytes with pos 8 and 16
// offered copies 2. Once pos reaches the end it returns 0, which tells curl the part is complete.
std::size_t read_part(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* src = static_cast<Source*>(user);
    std::size_t n = std::min(size * count, src->bytes.size() - src->pos);
    std::memcpy(buffer, src->bytes.data() + src->pos, n);
    src->pos += n;
    return n;
}

// Lets curl rewind the part when it must send it again. Only absolute positions within the data
// are allowed, and an offset equal to the size puts pos at the end.
int seek_part(void* user, curl_off_t offset, int origin) {
    auto* src = static_cast<Source*>(user);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > src->bytes.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    src->pos = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Maps the codes a learner can act on to plain phrases; any other code carries curl's own text.
std::string reason(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return "нет соединения с сервером";
        case CURLE_OPERATION_TIMEDOUT:
            return "сервер не отвечает";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return "сертификат сервера не прошёл проверку";
        case CURLE_SSL_CONNECT_ERROR:
            return "не удалось установить защищённое соединение";
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "соединение с сервером прервалось";
        default:
            return fmt::format("ошибка сети ({})", curl_easy_strerror(code));
    }
}

class Request {
  public:
    Request(const std::string& url, const std::string& ca_pem, const SyncLimits& limits,
            std::size_t body_limit)
        : body_{{}, body_limit} {
        // Global init must happen once per process before any handle. call_once keeps that safe
        // when the first requests start on several worker threads.
        static std::once_flag global;
        std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        easy_.reset(curl_easy_init());
        if (!easy_) throw SyncError("не удалось начать запрос");
        CURL* c = easy_.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Only https, for the request and for anything it could be sent on to.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Worker threads must not receive signals from name resolution.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
        // Together with LOW_SPEED_TIME this aborts a transfer that averages under one byte per
        // second for `stall` seconds, so a silent server cannot hold the page busy.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &receive);
        // Curl keeps this address, so the Request must stay where it was built until perform has
        // run.
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body_);
        if (!ca_pem.empty()) {
            // CURL_BLOB_COPY makes curl take its own copy, so this local blob may end with the
            // block.
            curl_blob blob{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
            curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        }
    }

    CURL* handle() const { return easy_.get(); }

    // Runs the request; a success status is the only outcome that returns.
    std::string perform() {
        CURLcode code = curl_easy_perform(easy_.get());
        // Checked first because the 0 that receive returns when the cap is hit surfaces as a plain
        // write error.
        if (code == CURLE_WRITE_ERROR && body_.too_big)
            throw SyncError("ответ сервера слишком велик");
        if (code != CURLE_OK) throw SyncError(reason(code));
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            throw SyncError(fmt::format("сервер ответил кодом {}", status));
        }
        // Moved out rather than copied; the answer is not needed by the Request afterwards.
        return std::move(body_.bytes);
    }

  private:
    std::unique_ptr<CURL, EasyFree> easy_;
    Body body_;
};

// Runs before any URL is formatted, so no other text ever reaches the request path.
void require_valid(const std::string& key) {
    if (!is_valid_key(key)) throw SyncError("ключ синхронизации недействителен");
}

}  // namespace

SyncService::SyncService(std::string base_url, std::string ca_pem, SyncLimits limits)
    : base_url_(std::move(base_url)), ca_pem_(std::move(ca_pem)), limits_(limits) {}

// Built once, on the first call, from the build-time URL; every caller shares that one instance.
std::shared_ptr<const SyncService> SyncService::standard() {
    static const auto service = std::make_shared<const SyncService>(ZENKARI_SYNC_URL);
    return service;
}

std::string SyncService::first_sync() const {
    // The base URL ends with a slash, so this appends a path segment; a longer answer fails as too
    // big.
    Request request(base_url_ + "generate", ca_pem_, limits_, kMaxKeyAnswer);
    return request.perform();
}

void SyncService::upload_compressed(const std::string& key, std::string_view compressed) const {
    require_valid(key);
    // Limit 0: the upload's answer is read and thrown away, and only the status counts.
    Request request(fmt::format("{}upload/{}", base_url_, key), ca_pem_, limits_, 0);
    // Declared after request, so the form is freed before the handle that posts it. The form,
    // source and compressed all stay alive until perform returns.
    std::unique_ptr<curl_mime, MimeFree> form(curl_mime_init(request.handle()));
    if (!form) throw SyncError("не удалось начать запрос");
    curl_mimepart* part = curl_mime_addpart(form.get());
    Source source{compressed};
    // No file name and no type of its own: the service expects the bare part "db".
    if (part == nullptr || curl_mime_name(part, "db") != CURLE_OK ||
        curl_mime_data_cb(part, static_cast<curl_off_t>(compressed.size()), &read_part, &seek_part,
                          nullptr, &source) != CURLE_OK) {
        throw SyncError("не удалось начать запрос");
    }
    curl_easy_setopt(request.handle(), CURLOPT_MIMEPOST, form.get());
    request.perform();
}

std::string SyncService::download_compressed(const std::string& key) const {
    require_valid(key);
    // This cap applies to the compressed bytes; the decompressed size is capped again in
    // load_data.
    Request request(fmt::format("{}download/{}", base_url_, key), ca_pem_, limits_, kMaxImageBytes);
    return request.perform();
}

void SyncService::send_data(const std::string& key, const app::AppHandle& app) const {
    require_valid(key);
    std::string compressed;
    {
        // The image lives only while it is compressed, so the upload never holds both it and
        // the form's data longer than needed.
        std::string image = take_image(app);
        compressed = compress_image(image);
    }
    upload_compressed(key, compressed);
}

void SyncService::load_data(const std::string& key, const app::AppHandle& app) const {
    // Any failure in the download or in decompression throws before install_image, so the database
    // file is not touched.
    std::string image = decompress_image(download_compressed(key), kMaxImageBytes);
    install_image(image, app);
}

}  // namespace sync_page

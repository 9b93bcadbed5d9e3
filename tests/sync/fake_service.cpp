/*
 * Test doubles for the sync client, each bound to a free loopback port. FakeSyncService is an
 * HTTPS server that records every request and serves generate, download and upload from an
 * in-memory key map. Per endpoint, a canned answer can override the normal reply, and a hang
 * switch makes handlers block until released. The server thread and the test share this state
 * under one mutex. RawCapture accepts one TLS connection and keeps the raw request head and body,
 * and SilentPort listens without ever accepting. The TLS pieces all use one self-signed
 * certificate, made once per process.
 */
#include "fake_service.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace sync_testing {

namespace {

// BIO_get_mem_data gives the memory BIO's length and a pointer into its buffer, so the text is
// copied before the caller frees the BIO.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// Creates a P-256 key and a certificate signed by that same key, since the issuer name is the
// subject name.
TestCertificate make_certificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a test key");
    // Version value 2 selects X.509 v3, which the subject-alternative-name extension needs.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Validity starts an hour in the past and lasts seven days.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());

    TestCertificate out;
    BIO* cert_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cert_bio, cert);
    out.cert_pem = bio_text(cert_bio);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(key_bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.key_pem = bio_text(key_bio);
    BIO_free(key_bio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

// The caller owns the returned certificate, which is null when the PEM does not parse; read_key
// below works the same way for the key.
X509* read_cert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

EVP_PKEY* read_key(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// A loopback listener on a free port.
int listen_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into port.
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 8) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

const TestCertificate& TestCertificate::get() {
    // A function-local static, so the certificate is made once, on first use, even when several
    // threads ask at the same time.
    static const TestCertificate cert = make_certificate();
    return cert;
}

// ---- FakeSyncService -------------------------------------------------------------------------

FakeSyncService::FakeSyncService(std::string prefix) : prefix_(std::move(prefix)) {
    const auto& tc = TestCertificate::get();
    X509* cert = read_cert(tc.cert_pem);
    EVP_PKEY* key = read_key(tc.key_pem);
    // The server is built from parsed copies of the certificate and key, and the local copies are
    // freed right after.
    server_ = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!server_->is_valid()) throw std::runtime_error("cannot start the test TLS server");

    auto record = [this](const httplib::Request& req) {
        // The request is recorded before any hang or canned answer applies, so a test can see that
        // a request arrived even while the server is hanging.
        Received r{req.method, req.path, req.get_header_value("Content-Type"), {}};
        for (const auto& [name, file] : req.files) {
            // Multipart parts are kept under their form field names.
            r.parts.emplace(name, Received::Part{file.filename, file.content_type, file.content});
        }
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(r));
    };
    auto reply = [](httplib::Response& res, const Answer& a) {
        res.status = a.status;
        res.set_content(a.body, "application/octet-stream");
    };
    // Returns the rest of the path after prefix_ plus what: with prefix "/api/", the path
    // "/api/download/abc" gives "abc", and any path without that head gives nothing.
    auto strip = [this](const std::string& path,
                        const std::string& what) -> std::optional<std::string> {
        std::string head = prefix_ + what;
        if (path.rfind(head, 0) != 0) return std::nullopt;
        return path.substr(head.size());
    };

    // Handlers run on the server's thread and take mutex_ only after wait_if_hanging has returned.
    server_->Get(".*", [=, this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        wait_if_hanging();
        std::lock_guard lock(mutex_);
        if (req.path == prefix_ + "generate") {
            if (generate_) return reply(res, *generate_);
            // Without a canned answer, each call counts up a new key: "Key" followed by the count
            // padded with zeros to 21 digits, so the first is "Key" with twenty zeros and a 1.
            res.set_content(fmt::format("Key{:021d}", ++generated_), "text/plain");
        } else if (auto key = strip(req.path, "download/")) {
            if (download_) return reply(res, *download_);
            auto it = stored_.find(*key);
            if (it == stored_.end()) {
                res.status = 404;
                // An unknown key gets a 404 with an HTML body, not the stored bytes.
                res.set_content("<html><body>Not found</body></html>", "text/html");
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        } else {
            res.status = 404;
        }
    });
    server_->Post(".*", [=, this](const httplib::Request& req, httplib::Response& res) {
        record(req);
        wait_if_hanging();
        std::lock_guard lock(mutex_);
        auto key = strip(req.path, "upload/");
        // Paths are checked before the canned answer, so a POST outside upload/ still gets a 404
        // while an upload answer is set.
        if (!key) {
            res.status = 404;
            return;
        }
        if (upload_) return reply(res, *upload_);
        auto part = req.files.find("db");
        // An upload must carry a multipart part named "db"; otherwise the reply is 400 and nothing
        // is stored.
        if (part == req.files.end()) {
            res.status = 400;
            return;
        }
        // A second upload to the same key replaces the stored bytes.
        stored_[*key] = part->second.content;
        res.set_content("ok", "text/plain");
    });

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test TLS server");
    // The constructor then polls until the server is running, so requests sent right after
    // construction find it listening.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeSyncService::~FakeSyncService() {
    // Releasing first lets any handler blocked in wait_if_hanging return before the server is
    // stopped and its thread joined.
    release();
    server_->stop();
    thread_.join();
}

std::string FakeSyncService::base_url() const {
    // The prefix is appended to the host and port exactly as it was given.
    return fmt::format("https://127.0.0.1:{}{}", port_, prefix_);
}

std::shared_ptr<const sync_page::SyncService> FakeSyncService::client(
    sync_page::SyncLimits limits) const {
    // The client gets the test certificate's PEM together with the base URL and the limits.
    return std::make_shared<const sync_page::SyncService>(base_url(),
                                                          TestCertificate::get().cert_pem, limits);
}

std::vector<Received> FakeSyncService::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the test can read it while the server keeps
    // recording.
    return requests_;
}

std::optional<std::string> FakeSyncService::stored(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = stored_.find(key);
    if (it == stored_.end()) return std::nullopt;
    return it->second;
}

void FakeSyncService::store(const std::string& key, std::string bytes) {
    std::lock_guard lock(mutex_);
    stored_[key] = std::move(bytes);
}

// An answer that is set replaces every later generate reply with its status and body until it is
// cleared with nullopt; download and upload work the same way.
void FakeSyncService::answer_generate(std::optional<Answer> a) {
    std::lock_guard lock(mutex_);
    generate_ = std::move(a);
}
void FakeSyncService::answer_download(std::optional<Answer> a) {
    std::lock_guard lock(mutex_);
    download_ = std::move(a);
}
void FakeSyncService::answer_upload(std::optional<Answer> a) {
    std::lock_guard lock(mutex_);
    upload_ = std::move(a);
}

void FakeSyncService::hang() {
    std::lock_guard lock(mutex_);
    hanging_ = true;
}

void FakeSyncService::release() {
    {
        std::lock_guard lock(mutex_);
        hanging_ = false;
    }
    // Every handler waiting in wait_if_hanging wakes, sees hanging_ cleared and goes on.
    released_.notify_all();
}

void FakeSyncService::wait_if_hanging() {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so a release that comes before the wait is not
    // missed.
    released_.wait(lock, [this] { return !hanging_; });
}

// ---- RawCapture ------------------------------------------------------------------------------

RawCapture::RawCapture() {
    // A single thread serves exactly one connection and then finishes.
    listener_ = listen_loopback(port_);
    thread_ = std::thread([this] { serve(); });
}

RawCapture::~RawCapture() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Shutting down the listener makes a pending accept fail, so serve finishes with an empty
    // capture and the join returns.
    thread_.join();
}

std::string RawCapture::base_url() const { return fmt::format("https://127.0.0.1:{}/", port_); }

std::string RawCapture::head() {
    std::unique_lock lock(mutex_);
    // Waits up to 30 seconds for the connection to finish, then returns whatever was captured,
    // which stays empty if nothing arrived in time; body() waits the same way.
    done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
    return head_;
}

std::string RawCapture::body() {
    std::unique_lock lock(mutex_);
    done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
    return body_;
}

void RawCapture::serve() {
    // When accept fails, the head and body stay empty but done_ is still set, so waiting readers
    // are woken.
    int fd = ::accept(listener_, nullptr, nullptr);
    std::string head, body;
    if (fd >= 0) {
        const auto& tc = TestCertificate::get();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        X509* cert = read_cert(tc.cert_pem);
        EVP_PKEY* key = read_key(tc.key_pem);
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string data;
            char buf[16384];
            auto read_more = [&] {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) return false;
                data.append(buf, static_cast<std::size_t>(n));
                return true;
            };
            std::size_t end;
            // Reads until the blank line that ends the headers, or until the connection ends.
            while ((end = data.find("\r\n\r\n")) == std::string::npos && read_more()) {
            }
            if (end != std::string::npos) {
                // The head keeps its final blank line, "\r\n\r\n".
                head = data.substr(0, end + 4);
                // Header names are matched on a lowercased copy, so any capitalisation of
                // Content-Length and Expect is found.
                std::string lower = head;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::size_t length = 0;
                if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
                    // 17 is the length of "\r\ncontent-length:"; stoul skips the spaces before the
                    // digits. Without the header the length stays 0.
                    length = std::stoul(lower.substr(at + 17));
                }
                if (lower.find("\r\nexpect: 100-continue") != std::string::npos) {
                    const char* cont = "HTTP/1.1 100 Continue\r\n\r\n";
                    // A client that sent Expect: 100-continue waits for this interim reply before
                    // sending its body.
                    SSL_write(ssl, cont, static_cast<int>(std::strlen(cont)));
                }
                data.erase(0, end + 4);
                // Bytes that arrived together with the head count toward the body; reading stops
                // once the declared length is reached or the connection ends.
                while (data.size() < length && read_more()) {
                }
                body = data;
                const char* ok =
                    "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                // The reply declares an empty body and closes the connection, so the client gets a
                // complete answer.
                SSL_write(ssl, ok, static_cast<int>(std::strlen(ok)));
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        X509_free(cert);
        EVP_PKEY_free(key);
        ::close(fd);
    }
    std::lock_guard lock(mutex_);
    head_ = std::move(head);
    body_ = std::move(body);
    done_ = true;
    done_cv_.notify_all();
}

// ---- SilentPort ------------------------------------------------------------------------------

SilentPort::SilentPort() { listener_ = listen_loopback(port_); }

// The listener never accepts, so a client can connect but never gets a TLS reply, and closing it
// here ends those connections.
SilentPort::~SilentPort() { ::close(listener_); }

std::string SilentPort::base_url() const { return fmt::format("https://127.0.0.1:{}/", port_); }

}  // namespace sync_testing

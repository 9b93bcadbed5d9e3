#pragma once

// The sync service played on loopback over real HTTPS, with a certificate made for the test run.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync/protocol.h"

namespace httplib {
class SSLServer;
}

namespace sync_testing {

// A self-signed certificate for 127.0.0.1, made once per test program.
struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
    static const TestCertificate& get();
};

struct Received {
    std::string method;
    std::string path;
    std::string content_type;  // of the request
    // The upload's form as the server parsed it: part name → (file name, content type, bytes).
    struct Part {
        std::string filename;
        std::string content_type;
        std::string content;
    };
    std::multimap<std::string, Part> parts;
};

// Stores uploads by key and answers downloads with them, like the real service. Answers can be
// replaced to play a broken or hostile service.
class FakeSyncService {
  public:
    explicit FakeSyncService(std::string prefix = "/");
    ~FakeSyncService();
    FakeSyncService(const FakeSyncService&) = delete;
    FakeSyncService& operator=(const FakeSyncService&) = delete;

    std::string base_url() const;
    // A client that trusts the test certificate.
    std::shared_ptr<const sync_page::SyncService> client(sync_page::SyncLimits limits = {}) const;

    std::vector<Received> requests() const;
    std::optional<std::string> stored(const std::string& key) const;
    void store(const std::string& key, std::string bytes);

    // Replaces the answers; an empty optional restores the normal behaviour.
    struct Answer {
        int status = 200;
        std::string body;
    };
    void answer_generate(std::optional<Answer> a);
    void answer_download(std::optional<Answer> a);
    void answer_upload(std::optional<Answer> a);
    // Handlers wait without answering until release() (or the end of the test).
    void hang();
    void release();

  private:
    void wait_if_hanging();

    std::string prefix_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool hanging_ = false;
    std::vector<Received> requests_;
    std::map<std::string, std::string> stored_;
    std::optional<Answer> generate_, download_, upload_;
    int generated_ = 0;
};

// A TLS server that takes one request and keeps its exact bytes, for checks of the wire format
// that a parsing server would hide.
class RawCapture {
  public:
    RawCapture();
    ~RawCapture();
    std::string base_url() const;
    // The request head and body as they arrived; waits for the request to end.
    std::string head();
    std::string body();

  private:
    void serve();
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::string head_, body_;
};

// A loopback port that accepts connections into its backlog and never answers a byte.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    std::string base_url() const;

  private:
    int listener_ = -1;
    int port_ = 0;
};

}  // namespace sync_testing

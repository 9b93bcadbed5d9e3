#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "main/app_state.h"

namespace sync_page {

// How long a request may wait. A connection that cannot be made, or a transfer that moves no byte
// for `stall`, is abandoned, so the page always leaves its busy state.
struct SyncLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::seconds stall{30};
};

// The exchange with the sync service. Every request uses a fresh client with certificate
// verification on. The methods block; the page runs them as background jobs. Failures throw
// SyncError with a short reason in Russian.
class SyncService {
  public:
    // `base_url` is an https address ending with a slash. `ca_pem`, when not empty, replaces the
    // system's certificate authorities (tests aim the client at a loopback server with it).
    explicit SyncService(std::string base_url, std::string ca_pem = {}, SyncLimits limits = {});

    // The service the program was built for.
    static std::shared_ptr<const SyncService> standard();

    // Asks for a new key; returns the answer's body as it came.
    std::string first_sync() const;
    // Sends a consistent image of the database file, compressed, under the key.
    void send_data(const std::string& key, const app::AppHandle& app) const;
    // Replaces the database file with the copy stored under the key and reloads AppState from it.
    void load_data(const std::string& key, const app::AppHandle& app) const;

    // The two transfers without the database file, for the steps above and for tests.
    void upload_compressed(const std::string& key, std::string_view compressed) const;
    std::string download_compressed(const std::string& key) const;

  private:
    std::string base_url_;
    std::string ca_pem_;
    SyncLimits limits_;
};

}  // namespace sync_page

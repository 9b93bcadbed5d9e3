#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data_provider/sqlite.h"
#include "lang/card_set_settings.h"
#include "lang/word.h"

namespace app {

// The user's data in memory, with the one database connection. Every change to the lists is
// written through `connection` when it is made.
struct AppState {
    std::vector<lang::WordData> words;
    std::vector<lang::CardSetSettings> card_sets;
    std::vector<lang::WordGroup> word_groups;
    std::optional<std::string> sync_key;
    data_provider::Connection connection;
};

// Opens (creating on first start) the database file and loads everything the program keeps in
// memory. Throws data_provider::StorageError, leaving nothing half-loaded behind.
AppState load_app_state(const std::filesystem::path& db_file);

// Shared handle to the one AppState. Lock for one step (one update, one view, one database
// call), never across a task.
class AppHandle {
public:
    class Guard {
    public:
        AppState* operator->() const { return state_; }
        AppState& operator*() const { return *state_; }

    private:
        friend class AppHandle;
        Guard(std::mutex& m, AppState& s) : lock_(m), state_(&s) {}
        std::unique_lock<std::mutex> lock_;
        AppState* state_;
    };

    AppHandle() = default;
    explicit AppHandle(AppState state)
        : shared_(std::make_shared<Shared>(std::move(state))) {}

    Guard lock() const { return Guard(shared_->mutex, shared_->state); }
    explicit operator bool() const { return shared_ != nullptr; }
    bool operator==(const AppHandle& other) const { return shared_ == other.shared_; }

private:
    struct Shared {
        explicit Shared(AppState s) : state(std::move(s)) {}
        std::mutex mutex;
        AppState state;
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace app

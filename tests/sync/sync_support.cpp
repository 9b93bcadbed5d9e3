/*
 * Helpers shared by the sync tests: reading files, building SQLite images in temporary folders,
 * and driving an AppHarness through the sync page. Each image is built in a TempDir and read only
 * after its connection is closed. send_holding_jobs and finish split a message's task, so its jobs
 * can run later, after the test has acted on the busy page.
 */
#include "sync_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "data_provider/words.h"

namespace sync_testing {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Throws rather than returning an empty string, so a missing file cannot pass as an empty one.
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> folder_names(const fs::path& dir) {
    std::set<std::string> names;
    // Top-level entries only, by file name.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

std::string sqlite_image(const std::vector<std::string>& statements) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "image.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    for (const auto& sql : statements) {
        char* error = nullptr;
        // Stops at the first failing statement, closes the handle and throws its message, or "?"
        // when SQLite gave none.
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            sqlite3_close(db);
            throw std::runtime_error(message);
        }
    }
    // Closed before reading, so all writes are in the file.
    sqlite3_close(db);
    return read_bytes(file);
}

std::string program_image(const std::function<void(data_provider::Connection&)>& fill) {
    testing_support::TempDir dir;
    fs::path file = dir.path() / "data.db";
    {
        // The inner scope closes the connection before the bytes are read; an empty fill leaves a
        // new, bare program database.
        auto connection = data_provider::open_database(file);
        if (fill) fill(connection);
    }
    return read_bytes(file);
}

app::AppHandle app_of(testing_support::AppHarness& h) {
    // The first page is the selector, which holds the app handle; std::get throws if it is not.
    return std::get<selector::SelectorState>(h.screen.pages.front().value).app;
}

lang::WordData add_word(testing_support::AppHarness& h, const std::string& key,
                        const std::string& value) {
    auto state = app_of(h).lock();
    lang::WordData word;
    word.key = key;
    word.value = value;
    word.tags = "sync";
    word.group_id = 1;
    // Written to the database and added to the in-memory list, so both agree without a reload.
    data_provider::update_word(word, state->connection);
    state->words.push_back(word);
    return word;
}

sync_page::SyncState& open_sync_page(testing_support::AppHarness& h,
                                     std::shared_ptr<const sync_page::SyncService> service) {
    h.click("Синхронизация");
    auto& page = h.top<sync_page::SyncState>();
    // Swapped in after the page opens, so its requests go to the test's server.
    page.service = std::move(service);
    return page;
}

void paste_key(testing_support::AppHarness& h, std::optional<std::string> clipboard) {
    // nullopt plays a clipboard with no text on it.
    h.runtime.clipboard = std::move(clipboard);
    h.click("Вставить ключ из буффера");
}

std::vector<HeldJob> send_holding_jobs(testing_support::AppHarness& h, app::RootMessage msg) {
    auto task = h.screen.update(std::move(msg));
    std::vector<HeldJob> held;
    ui::Task<app::RootMessage> rest;
    // Perform leaves are held back for the caller; every other leaf runs at once.
    for (auto& leaf : task.leaves()) {
        if (auto* job = std::get_if<ui::Task<app::RootMessage>::Perform>(&leaf)) {
            held.push_back(std::move(job->job));
        } else {
            rest.leaves().push_back(std::move(leaf));
        }
    }
    h.runtime.run(std::move(rest));
    return held;
}

void finish(testing_support::AppHarness& h, std::vector<HeldJob>& jobs) {
    for (auto& job : jobs) {
        // Each job runs on the runtime's job context; a message it returns is sent as the result.
        if (auto msg = job(h.runtime.jobs)) h.send(std::move(*msg));
    }
    // Cleared so a job cannot run twice.
    jobs.clear();
}

}  // namespace sync_testing

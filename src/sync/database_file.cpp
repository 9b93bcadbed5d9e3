#include "sync/database_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/sqlite.h"
#include "data_provider/words.h"
#include "sync/error.h"

namespace sync_page {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotADatabase = "ответ сервера не является базой данных";

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path out = path;
    out += suffix;
    return out;
}

// The file the connection has open: the one to upload and the one a download replaces.
fs::path database_path(const app::AppState& state) {
    if (!state.connection) throw SyncError("файл данных не открыт");
    const char* name = sqlite3_db_filename(state.connection.get(), "main");
    if (name == nullptr || *name == '\0') throw SyncError("файл данных не открыт");
    return fs::path(name);
}

std::string errno_text() { return std::strerror(errno); }

// Files that SQLite pairs with a database by name. Left over from the replaced file, they would
// be applied to the new one.
void remove_companions(const fs::path& db) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::error_code ignored;
        fs::remove(with_suffix(db, suffix), ignored);
    }
}

// A rename is durable only once its folder is flushed. Best effort: the rename has happened
// either way, and there is nothing better to do when the folder cannot be flushed.
void flush_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void flush_file(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SyncError(fmt::format("не удалось сохранить прежний файл: {}", errno_text()));
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw SyncError(fmt::format("не удалось сохранить прежний файл: {}", errno_text()));
}

// A downloaded image on its way in; removed unless it was renamed into place.
class TempFile {
  public:
    explicit TempFile(const fs::path& dir) {
        std::string name = (dir / "data.db.download-XXXXXX").string();
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) throw SyncError(fmt::format("не удалось создать файл: {}", errno_text()));
        path_ = name;
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!placed_) {
            std::error_code ignored;
            fs::remove(path_, ignored);
            remove_companions(path_);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const fs::path& path() const { return path_; }

    // Writes the whole image and forces it to disk before anything relies on it.
    void write_all(std::string_view bytes) {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw SyncError(fmt::format("не удалось записать файл: {}", errno_text()));
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::fsync(fd_) != 0) {
            throw SyncError(fmt::format("не удалось записать файл: {}", errno_text()));
        }
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw SyncError(fmt::format("не удалось записать файл: {}", errno_text()));
        }
    }

    void placed() { placed_ = true; }

  private:
    fs::path path_;
    int fd_ = -1;
    bool placed_ = false;
};

// A file: URI that SQLite reads literally, whatever characters the folder name holds.
std::string file_uri(const fs::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(file).string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    // Immutable: the check takes no lock and creates no journal, log or shared-memory file, and
    // never writes, so the file stays byte for byte what was downloaded.
    return uri + "?immutable=1";
}

// Accepts only an intact SQLite database that has the program's tables.
void check_image(const fs::path& file) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file_uri(file).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
    data_provider::Connection db(raw);
    if (rc != SQLITE_OK) throw SyncError(kNotADatabase);
    try {
        data_provider::Statement integrity(db, "PRAGMA integrity_check");
        if (!integrity.step() || integrity.column_text(0) != "ok" || integrity.step()) {
            throw SyncError("загруженная копия данных повреждена");
        }
        std::set<std::string> tables;
        data_provider::Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (list.step()) tables.insert(list.column_text(0));
        for (const char* needed : {"words", "word_group", "card_set", "card_stats", "settings"}) {
            if (!tables.count(needed)) throw SyncError("загруженный файл — не база данных Zenkari");
        }
    } catch (const data_provider::StorageError&) {
        throw SyncError(kNotADatabase);
    }
}

// The key stays what the learner chose on this machine: the copy carries the key of the machine
// that sent it, and sync may have been switched off (or the key changed) while it came in.
void keep_key(app::AppState& state, const std::optional<std::string>& key) {
    if (state.sync_key == key) return;
    state.sync_key = key;
    try {
        if (key) {
            data_provider::set_setting("SYNC_KEY", *key, state.connection);
        } else {
            data_provider::delete_settings("SYNC_KEY", state.connection);
        }
    } catch (const data_provider::StorageError& error) {
        // Reported like any failed write; the key in memory is already right.
        std::cout << error.what() << std::endl;
    }
}

// The old file under a second name, for undoing a download of the wrong copy by hand. A hard link
// keeps the very same bytes without copying; file systems without links get a copy.
void keep_previous(const fs::path& target, const fs::path& previous) {
    std::error_code ec;
    fs::remove(previous, ec);
    if (ec)
        throw SyncError(
            fmt::format("не удалось заменить {}: {}", previous.filename().string(), ec.message()));
    if (!fs::exists(target, ec)) return;
    if (::link(target.c_str(), previous.c_str()) == 0) return;
    if (!fs::copy_file(target, previous, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(previous, ec);
        throw SyncError("не удалось сохранить прежний файл данных");
    }
    flush_file(previous);
}

// Reopens the file the program had before, after a replacement that did not happen. The lists in
// memory still belong to that file.
void reopen(app::AppState& state, const fs::path& target) {
    try {
        state.connection = data_provider::open_database(target);
    } catch (const data_provider::StorageError&) {
        // Writes now fail with a printed error instead of landing anywhere unexpected.
    }
}

}  // namespace

std::string take_image(const app::AppHandle& app) {
    auto state = app.lock();
    fs::path file = database_path(*state);
    sqlite3* db = state->connection.get();
    data_provider::checkpoint(state->connection);

    // Statements are scoped to one store call, so none should be running; if one were, the file
    // could be mid-change.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr;
         s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s)) throw SyncError("файл данных занят");
    }
    if (sqlite3_get_autocommit(db) == 0) throw SyncError("файл данных занят");
    // A log the checkpoint could not fold back holds changes the file itself lacks.
    std::error_code ec;
    auto wal_size = fs::file_size(with_suffix(file, "-wal"), ec);
    if (!ec && wal_size > 0) throw SyncError("не все изменения удалось перенести в файл данных");

    // Read through SQLite's own descriptor: opening and closing another one on the same file
    // would drop every POSIX lock SQLite holds on it in this process.
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK ||
        handle == nullptr || handle->pMethods == nullptr) {
        throw SyncError("не удалось прочитать файл данных");
    }
    sqlite3_int64 size = 0;
    if (handle->pMethods->xFileSize(handle, &size) != SQLITE_OK || size < 0) {
        throw SyncError("не удалось прочитать файл данных");
    }
    if (static_cast<std::uint64_t>(size) > kMaxImageBytes) {
        throw SyncError("файл данных слишком велик для отправки");
    }
    std::string image(static_cast<std::size_t>(size), '\0');
    constexpr sqlite3_int64 kChunk = 1 << 24;
    for (sqlite3_int64 offset = 0; offset < size; offset += kChunk) {
        int amount = static_cast<int>(std::min(kChunk, size - offset));
        if (handle->pMethods->xRead(handle, image.data() + offset, amount, offset) != SQLITE_OK) {
            throw SyncError("не удалось прочитать файл данных");
        }
    }
    return image;
}

void install_image(std::string_view image, const app::AppHandle& app) {
    static constexpr std::string_view kMagic("SQLite format 3\0", 16);
    if (image.substr(0, kMagic.size()) != kMagic) throw SyncError(kNotADatabase);

    fs::path target;
    {
        auto state = app.lock();
        target = database_path(*state);
    }
    TempFile temp(target.parent_path());
    temp.write_all(image);
    check_image(temp.path());

    auto state = app.lock();
    if (!state->connection) throw SyncError("файл данных не открыт");
    const fs::path previous = with_suffix(target, ".previous");
    const std::optional<std::string> chosen_key = state->sync_key;
    // Closed first: a connection in write-ahead-log mode folds its log back into the old file on
    // close, so the kept copy is complete, and nothing of the old file stays open.
    state->connection = data_provider::Connection{};
    try {
        keep_previous(target, previous);
        remove_companions(target);
        std::error_code ec;
        fs::rename(temp.path(), target, ec);
        if (ec) throw SyncError(fmt::format("не удалось заменить файл данных: {}", ec.message()));
        temp.placed();
    } catch (const SyncError&) {
        reopen(*state, target);
        throw;
    }
    flush_folder(target.parent_path());

    try {
        // Assigned only once all of it loaded, so a failure leaves the lists as they were.
        *state = app::load_app_state(target);
        keep_key(*state, chosen_key);
        return;
    } catch (const data_provider::StorageError&) {
    }
    // It passed the checks yet the program cannot read it (a column of the wrong type, say):
    // the old file goes back and the lists, never replaced, still match it.
    remove_companions(target);
    std::error_code ec;
    if (fs::exists(previous, ec)) {
        fs::rename(previous, target, ec);
        flush_folder(target.parent_path());
    }
    reopen(*state, target);
    throw SyncError(
        "программа не может прочитать загруженные данные; прежние данные восстановлены");
}

}  // namespace sync_page

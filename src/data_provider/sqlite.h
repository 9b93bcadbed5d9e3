#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace data_provider {

// A storage failure the program cannot go on from (a failed load or a broken start-up). Write
// failures never escape the store functions; they are printed and the program carries on.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one connection of the program. Move-only so that it is closed exactly once.
class Connection {
  public:
    Connection() = default;
    explicit Connection(sqlite3* db) noexcept : db_(db) {}
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }

    // Runs statements that take no parameters and return nothing of interest.
    void execute(const char* sql);

  private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, finalized with its owner. Every failure throws StorageError carrying
// SQLite's own message, which is what the write paths print and the load paths report.
class Statement {
  public:
    Statement(Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    // Binds the arguments to ?1, ?2, … in order.
    template <class... Args>
    void bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
    }

    // true while a row is available; false once the statement has run to its end.
    bool step();
    // Steps to the end, for statements whose rows (if any) are not needed.
    void run();

    int column_type(int column) const;
    bool is_null(int column) const;
    // Each read checks the stored type, so a NULL or a number where text belongs is an error
    // rather than an empty string.
    std::string column_text(int column) const;
    std::int64_t column_int64(int column) const;
    std::int32_t column_int32(int column) const;
    // Ids are unsigned 32-bit in the program; a stored value outside that range is corrupt data.
    std::uint32_t column_id(int column) const;

    sqlite3_stmt* get() const { return stmt_; }

  private:
    [[noreturn]] void fail() const;
    [[noreturn]] void column_error(int column, const char* expected) const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The per-user data folder (…/zenkari), created if missing. Only the last folder is created:
// a missing parent means the platform folder itself is absent, which is not ours to make.
std::filesystem::path app_data_dir();

// Opens the database file, creating it with its schema and the seed group when it does not exist.
// An existing file, even an empty one, is opened as it is.
Connection open_database(const std::filesystem::path& db_file);

// Opens a database file that must already exist; for tools working on a copy of the data.
Connection open_existing(const std::filesystem::path& db_file);

// Folds a write-ahead log back into the main file before the file is uploaded. A failure is
// reported on standard error and the upload goes on.
void checkpoint(Connection& connection);

}  // namespace data_provider

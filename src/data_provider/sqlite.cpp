/*
 * Wraps the SQLite C API in two RAII types and finds, creates and opens the program's database.
 * Connection owns the sqlite3 handle and closes it once. Statement prepares SQL on a connection,
 * binds parameters, steps rows and reads columns with type and range checks, turning every failure
 * into StorageError. The data-folder helpers pick a folder per platform. open_database creates a
 * missing file with the fixed schema, then opens it with foreign keys enforced.
 */
#include "data_provider/sqlite.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

namespace data_provider {

namespace fs = std::filesystem;

// ---- Connection ------------------------------------------------------------------------------

Connection::~Connection() {
    // sqlite3_close_v2 defers the real close while statements prepared on the handle are still
    // unfinalized, so destroying the connection before a Statement does not free memory that
    // Statement still uses.
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this check, a self-move would close the handle and then take back the pointer that
    // was just closed.
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void Connection::execute(const char* sql) {
    Statement statement(*this, sql);
    statement.run();
}

// ---- Statement -------------------------------------------------------------------------------

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.get()) {
    if (db_ == nullptr) throw StorageError("no open database connection");
    // sqlite3_prepare_v2 takes the byte length as an int, so a longer text could not be passed
    // with its true length.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw StorageError("statement too long");
    }
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        fail();
    }
    // An empty or comment-only text prepares to no statement at all; stepping it would crash.
    if (stmt_ == nullptr) throw StorageError("empty SQL statement");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail() const { throw StorageError(sqlite3_errmsg(db_)); }

void Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
}

void Statement::bind(int index, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw StorageError("text too long to store");
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view may end before the
    // statement is stepped.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        fail();
    }
}

bool Statement::step() {
    // Any other result, such as SQLITE_BUSY or a constraint failure, throws. fail() never returns,
    // so no return is needed after the switch.
    switch (sqlite3_step(stmt_)) {
        case SQLITE_ROW:
            return true;
        case SQLITE_DONE:
            return false;
        default:
            fail();
    }
}

void Statement::run() {
    while (step()) {
    }
}

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

bool Statement::is_null(int column) const { return column_type(column) == SQLITE_NULL; }

void Statement::column_error(int column, const char* expected) const {
    // The name can be null, and then the message uses the column index instead.
    const char* name = sqlite3_column_name(stmt_, column);
    const char* found = "unknown value";
    switch (column_type(column)) {
        case SQLITE_NULL:
            found = "NULL";
            break;
        case SQLITE_INTEGER:
            found = "an integer";
            break;
        case SQLITE_FLOAT:
            found = "a real number";
            break;
        case SQLITE_TEXT:
            found = "text";
            break;
        case SQLITE_BLOB:
            found = "a blob";
            break;
    }
    throw StorageError(fmt::format("column {} holds {} where {} was expected",
                                   name != nullptr ? name : std::to_string(column), found,
                                   expected));
}

std::string Statement::column_text(int column) const {
    // Checked first so that SQLite never converts a number or NULL into text. For example, an
    // INTEGER 5 here throws "column … holds an integer where text was expected".
    if (column_type(column) != SQLITE_TEXT) column_error(column, "text");
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Read after sqlite3_column_text, so the count is the byte length of the UTF-8 text just
    // fetched. Passing that size keeps text with embedded zero bytes whole.
    int size = sqlite3_column_bytes(stmt_, column);
    if (text == nullptr) fail();  // out of memory while converting
    return std::string(text, static_cast<std::size_t>(size));
}

std::int64_t Statement::column_int64(int column) const {
    // A REAL such as 2.0, or a value stored as the text "7", is refused rather than converted.
    if (column_type(column) != SQLITE_INTEGER) column_error(column, "an integer");
    return sqlite3_column_int64(stmt_, column);
}

std::int32_t Statement::column_int32(int column) const {
    std::int64_t value = column_int64(column);
    // For example, 3000000000 fits in 64 bits but is above 2147483647, so it throws instead of
    // wrapping to a negative value.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        throw StorageError(fmt::format("column {} holds {}, outside the 32-bit range",
                                       sqlite3_column_name(stmt_, column), value));
    }
    return static_cast<std::int32_t>(value);
}

std::uint32_t Statement::column_id(int column) const {
    std::int64_t value = column_int64(column);
    // For example, -1 and 4294967296 both throw. 0 passes here; callers decide what id 0 means.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        throw StorageError(fmt::format("column {} holds {}, outside the id range 0…4294967295",
                                       sqlite3_column_name(stmt_, column), value));
    }
    return static_cast<std::uint32_t>(value);
}

// ---- Data folder -----------------------------------------------------------------------------

namespace {

bool status_readable(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    // Any error, such as a denied permission, counts as not readable, so callers go on to try to
    // create the path.
    return !ec && status.type() != fs::file_type::not_found;
}

fs::path platform_data_dir() {
#if defined(_WIN32)
    if (const char* appdata = std::getenv("APPDATA"); appdata != nullptr && *appdata != '\0') {
        return fs::path(appdata);
    }
    throw StorageError("cannot find the application-data folder: APPDATA is not set");
#else
    const char* home = std::getenv("HOME");
    auto from_home = [&](const char* rest) {
        if (home == nullptr || *home == '\0') {
            throw StorageError("cannot find the application-data folder: HOME is not set");
        }
        return fs::path(home) / rest;
    };
#if defined(__APPLE__)
    return from_home("Library/Application Support");
#else
    // The XDG rules say a relative value is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        // For example, XDG_DATA_HOME="/data" gives /data/zenkari. The value "data" is ignored and
        // HOME/.local/share is used instead.
        return fs::path(xdg);
    }
    return from_home(".local/share");
#endif
#endif
}

}  // namespace

fs::path app_data_dir() {
    fs::path dir = platform_data_dir() / "zenkari";
    if (!status_readable(dir)) {
        std::error_code ec;
        // create_directory, not create_directories: only our own folder is ours to make.
        if (!fs::create_directory(dir, ec) && ec) {
            throw StorageError(
                fmt::format("cannot create the data folder {}: {}", dir.string(), ec.message()));
        }
    }
    return dir;
}

// ---- Opening ---------------------------------------------------------------------------------

namespace {

// NOMUTEX puts the connection in multi-thread mode: SQLite does no locking of its own on it, so it
// must not be used from two threads at once. SQLITE_OPEN_CREATE is added only where a file may be
// made.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// Absolute, so that the URI flag can never read a path like "file:…" as a URI with options.
std::string sqlite_path(const fs::path& db_file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(db_file, ec);
    if (ec) {
        throw StorageError(
            fmt::format("cannot resolve the database path {}: {}", db_file.string(), ec.message()));
    }
    // SQLite takes UTF-8 names on every platform.
    std::u8string name = absolute.u8string();
    return std::string(name.begin(), name.end());
}

Connection open_connection(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Connection connection(db);  // closes the handle even when opening failed
    if (rc != SQLITE_OK) {
        // When SQLite could not even allocate a handle, db is null and only the generic text for
        // the result code is available.
        throw StorageError(fmt::format("cannot open the database {}: {}", path,
                                       db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
    // Foreign keys are off by default per connection; without them deleting a group would leave
    // its words and their statistics behind.
    connection.execute("PRAGMA foreign_keys = ON;");
    return connection;
}

// Order matters: words refer to word_group and its seed row (the default group_id 1), and
// card_stats refer to words and card_set.
constexpr const char* kSchema[] = {
    "CREATE TABLE card_set (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
    "forward TEXT NOT NULL, backward TEXT NOT NULL, filter TEXT NOT NULL)",
    "CREATE TABLE settings (id text PRIMARY KEY, value text)",
    "CREATE TABLE word_group (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL)",
    "INSERT INTO word_group (name) VALUES ('Слова')",
    "CREATE TABLE words (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL, "
    "value TEXT NOT NULL, tags TEXT NOT NULL, more TEXT, group_id integer NOT NULL DEFAULT 1, "
    "CONSTRAINT words_word_group_id_fk FOREIGN KEY (group_id) REFERENCES word_group "
    "ON UPDATE CASCADE ON DELETE CASCADE)",
    // set_id stays TEXT: existing files carry it so, and integer lookups still match by the
    // column's text affinity.
    "CREATE TABLE card_stats (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "word_id INTEGER NOT NULL REFERENCES words ON DELETE CASCADE, "
    "set_id TEXT NOT NULL REFERENCES card_set ON DELETE CASCADE, "
    "score INTEGER NOT NULL DEFAULT 1, last_opened integer NOT NULL)",
};

void create_database(const std::string& path) {
    {
        // Makes an empty file at the path. The "wb" mode would truncate an existing file, but
        // open_database only gets here when the status check found nothing.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            throw StorageError(
                fmt::format("cannot create the database file {}: {}", path, std::strerror(errno)));
        }
        std::fclose(file);
    }
    try {
        Connection connection = open_connection(path, kOpenFlags | SQLITE_OPEN_CREATE);
        // Each statement runs in its own autocommit, in kSchema order, so a failure partway leaves
        // some tables already made.
        for (const char* statement : kSchema) connection.execute(statement);
    } catch (const StorageError& error) {
        // An existing file is never touched again, so a half-made one would stop every later
        // start; removing it lets the next start try afresh.
        std::error_code ignored;
        fs::remove(path, ignored);
        throw StorageError(
            fmt::format("cannot create the database schema in {}: {}", path, error.what()));
    }
}

}  // namespace

Connection open_database(const fs::path& db_file) {
    std::string path = sqlite_path(db_file);
    if (!status_readable(db_file)) create_database(path);
    return open_connection(path, kOpenFlags | SQLITE_OPEN_CREATE);
}

Connection open_existing(const fs::path& db_file) {
    // Without SQLITE_OPEN_CREATE, a missing file makes sqlite3_open_v2 fail, and open_connection
    // throws StorageError.
    return open_connection(sqlite_path(db_file), kOpenFlags);
}

void checkpoint(Connection& connection) {
    try {
        Statement statement(connection, "PRAGMA wal_checkpoint(TRUNCATE)");
        statement.run();
    } catch (const StorageError& error) {
        fmt::print(stderr, "Ошибка при checkpoint WAL: {}\n", error.what());
    }
}

}  // namespace data_provider

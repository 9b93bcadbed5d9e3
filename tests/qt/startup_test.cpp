/*
 * Runs the built application as a child process with a temporary data folder and the offscreen
 * platform, then inspects the result through SQLite and the captured stderr log. The first test
 * checks that a first start creates the folder, the schema and a default word group, and that the
 * program keeps running until it is terminated. The second checks that a database file that cannot
 * be loaded ends the process with a non-zero status and a message, and that the file is left as it
 * was.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/app_harness.h"

namespace {

struct Run {
    pid_t pid;
};

// Starts the real program with its data folder in `data_home`, offscreen.
pid_t start_app(const std::filesystem::path& data_home, const std::filesystem::path& log) {
    // The child sets its environment, sends stderr to the log file and replaces itself with the
    // program; exit code 127 is reached only when exec fails.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        FILE* out = freopen(log.c_str(), "w", stderr);
        (void)out;
        execl(ZENKARI_APP_BINARY, ZENKARI_APP_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Opens the database read-only and joins each row's columns with "|", writing NULL as text, so a
// row reads as "1|Слова"; a failed open gives an empty list.
std::vector<std::string> query(const std::filesystem::path& db, const char* sql) {
    sqlite3* conn = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            conn, sql,
            [](void* out, int n, char** values, char**) {
                std::string row;
                for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(conn);
    return rows;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Startup, FirstStartCreatesTheDataFolderAndSchemaThenRunsUntilClosed) {
    testing_support::TempDir home;
    pid_t pid = start_app(home.path(), home.path() / "log");
    auto db = home.path() / "zenkari" / "data.db";
    // The window is up once the process is still alive after the database exists.
    for (int i = 0; i < 100 && !std::filesystem::exists(db); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Waits up to 100 × 50 ms for the database to appear, then 500 ms more. A WNOHANG result of 0
    // then means the process is still running; otherwise the log is printed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << read_file(home.path() / "log");
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);

    // sqlite_sequence is left out because SQLite creates it by itself for AUTOINCREMENT tables.
    EXPECT_EQ(query(db, "SELECT name FROM sqlite_master WHERE type='table' AND name!='sqlite_sequence' "
                        "ORDER BY name"),
              (std::vector<std::string>{"card_set", "card_stats", "settings", "word_group", "words"}));
    EXPECT_EQ(query(db, "SELECT id, name FROM word_group"), (std::vector<std::string>{"1|Слова"}));
}

TEST(Startup, AnUnreadableDatabaseStopsBeforeAnyWindowWithAMessage) {
    testing_support::TempDir home;
    std::filesystem::create_directory(home.path() / "zenkari");
    // An existing empty file is opened as it is; loading from it must fail.
    std::ofstream(home.path() / "zenkari" / "data.db").close();
    pid_t pid = start_app(home.path(), home.path() / "log");
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    // The log must mention "words", and the file must still be empty, which shows the failed start
    // wrote nothing to it.
    EXPECT_NE(read_file(home.path() / "log").find("words"), std::string::npos)
        << read_file(home.path() / "log");
    EXPECT_EQ(std::filesystem::file_size(home.path() / "zenkari" / "data.db"), 0u);
}

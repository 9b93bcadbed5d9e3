// The command-line tool as a learner and the conformance runner use it: a real process on a
// real database file and a real words file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "data_provider/sqlite.h"
#include "data_provider/words.h"
#include "support/temp_dir.h"

namespace {

// Result of one tool process: status stays -1 when popen fails or the process did not exit
// normally; out is standard output and err is standard error.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps an argument in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Feeds input through a file named "stdin" in the folder and sends standard error to a file named
// "stderr", while standard output comes back through the pipe. Each call overwrites both files.
// args are pasted in as shell text, so callers quote each argument themselves.
ToolRun run_tool(const testing_support::TempDir& dir, const std::string& args,
             const std::string& input = "") {
    const auto in = dir.path() / "stdin";
    const auto err = dir.path() / "stderr";
    std::ofstream(in) << input;
    const std::string command = quoted(ZENKARI_RHAI_TOOL) + " " + args + " <" +
                                quoted(in.string()) + " 2>" + quoted(err.string());
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // fread returns 0 only at end of output, when the tool has closed standard output.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    // pclose waits for the process and gives a wait status, which WEXITSTATUS turns into the exit
    // code.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream e;
    // Standard error is read only after pclose, once the process has finished writing the file.
    e << std::ifstream(err).rdbuf();
    run.err = e.str();
    return run;
}

TEST(RhaiTool, ListsTheWordsOfADictionaryFileThatAFilterSelects) {
    testing_support::TempDir dir;
    const auto db = dir.path() / "data.db";
    {
        // The block ends the connection's scope before any tool process opens the same file.
        auto connection = data_provider::open_database(db);
        // Id 0 marks a new group; the expected output for the group filter relies on save_group
        // writing the new id back into kanji.
        lang::WordGroup kanji{0, "Кандзи"};
        data_provider::save_group(kanji, connection);
        // The first group already in the fresh database, which the expected output shows is not
        // "Кандзи".
        const std::uint32_t words_group = data_provider::load_word_groups(connection).front().id;
        lang::WordData words[] = {
            {0, "猫", "кошка", "n5", {{"reading", "ねこ"}}, kanji.id},
            {0, "いぬ", "собака", "", {}, words_group},
            {0, "山", "гора", "n5, природа", {}, kanji.id},
        };
        for (auto& w : words) data_provider::update_word(w, connection);
    }

    const struct {
        const char* filter;
        int status;
        const char* out;
    } cases[] = {
        {"group == \"Кандзи\"", 0, "猫\tкошка\n山\tгора\n2\n"},
        {"more.reading == \"ねこ\"", 0, "猫\tкошка\n1\n"},
        {"true", 0, "猫\tкошка\nいぬ\tсобака\n山\tгора\n3\n"},
        {"tags.contains(", 1, "0\n"},  // does not compile: told on standard error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ToolRun run = run_tool(dir, "--db " + quoted(db.string()) + " " + quoted(c.filter));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        // Standard error must be empty exactly when the tool succeeds.
        EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
    }

    ToolRun missing = run_tool(dir, "--db " + quoted((dir.path() / "none.db").string()) + " true");
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(missing.err.empty());
    // A missing database is an error, and the tool must not create the file while trying to open
    // it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.db"));
}

TEST(RhaiTool, TimesAFilterOverAWordsFile) {
    testing_support::TempDir dir;
    const auto words = dir.path() / "words.jsonl";
    std::ofstream(words)
        << R"({"group":"Слова","key":"ねこ","more":{"reading":"ねこ"},"tags":"n5","value":"кошка"})"
           "\n"
        << R"({"group":"Кандзи","key":"山","more":{},"tags":"","value":"гора"})"
           "\n"
        << R"({"group":"Слова","key":"いぬ","more":{},"tags":"n5, быт","value":"собака"})"
           "\n";
    // Only "ねこ" with tags "n5" and "いぬ" with "n5, быт" contain n5, so 2 of the 3 words match; the
    // timing figure varies, so only its digits are checked.
    ToolRun run = run_tool(dir, "--bench " + quoted(words.string()) + " 'tags.contains(\"n5\")'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("words 3 matches 2 ns_per_word [0-9]+\n$")))
        << run.out;

    std::ofstream(words) << "{\"key\": \"ねこ\", \"more\": {\"reading\": 1}}\n";
    ToolRun bad = run_tool(dir, "--bench " + quoted(words.string()) + " true");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(":1:"), std::string::npos) << bad.err;
}

TEST(RhaiTool, AnswersEachCaseOnItsOwnLine) {
    testing_support::TempDir dir;
    // With no arguments the tool reads one JSON case per line from standard input and answers each
    // with the same id, whether that id is a number or a string.
    ToolRun run = run_tool(dir, "",
                       R"({"id":1,"script":"x + 1","scope":{"x":41}})"
                       "\n"
                       R"({"id":"b","script":"let"})"
                       "\n"
                       R"({"id":3,"script":"1 / 0"})"
                       "\n"
                       R"({"id":4,"script":"#{b: [1, \"два\"], a: ()}"})"
                       "\n");
    // Failing cases are reported in their answer lines, so the process itself still exits with 0.
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    ASSERT_EQ(got.size(), 4u) << run.out;
    EXPECT_EQ(got[0], R"({"id":1,"kind":"value","type":"i64","value":42})");
    // Error texts are not fixed, so only the prefix is compared: rfind at position 0 returns 0
    // only when the line starts with it.
    EXPECT_EQ(got[1].rfind(R"({"id":"b","kind":"compile_error","type":null,"value":null,"error":)", 0), 0u)
        << got[1];
    EXPECT_EQ(got[2].rfind(R"({"id":3,"kind":"runtime_error","type":null,"value":null,"error":)", 0), 0u)
        << got[2];
    // The map's keys come back sorted, a before b, although the script wrote b first; the unit
    // value prints as ().
    EXPECT_EQ(got[3], R"({"id":4,"kind":"value","type":"map","value":"#{\"a\": (), \"b\": [1, \"два\"]}"})");
}

}  // namespace

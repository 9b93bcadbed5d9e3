/*
 * Drives the sync page end to end through an AppHarness, with the page's service swapped for a
 * client of a FakeSyncService on loopback HTTPS. Each test opens the page with open_sync_page,
 * sets a key with paste_key or the create button, then presses buttons and checks the view, the
 * status text, the stored SYNC_KEY setting and the bytes of data.db. When a test needs to act
 * while a transfer is in flight, send_holding_jobs holds the transfer's job and finish runs it
 * later. A restart is played by building a second AppHarness on the same data.db path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "data_provider/settings.h"
#include "data_provider/store.h"
#include "data_provider/words.h"
#include "fake_service.h"
#include "sync/compression.h"
#include "sync_support.h"

using namespace sync_testing;
using testing_support::AppHarness;
using testing_support::find_kind;
using testing_support::has_button;
using testing_support::has_text;
using testing_support::TempDir;

namespace {

// A 24-character key of ASCII letters and digits, the shape the page accepts; the refused variants
// below are built by altering it.
const std::string kKey = "Zx9Yw8Vu7Ts6Rq5Po4Nm3Lk2";

// Wraps a sync page message as a root message, so a test can start a transfer through the screen's
// update without finding a button.
app::RootMessage sync_msg(sync_page::SyncMessage m) { return app::RootMessage{std::move(m)}; }

// Reads the value of the first progress bar in the view, or nullopt when none is shown, so a
// hidden bar can be told from one at zero.
std::optional<float> progress_shown(AppHarness& h) {
    auto bars = find_kind(h.view(), ui::Kind::ProgressBar);
    if (bars.empty()) return std::nullopt;
    return bars.front().props.value;
}

// The status held in the page state; status_shown reads what the view renders, and tests compare
// both.
std::string status_of(AppHarness& h) { return h.top<sync_page::SyncState>().status; }

// The status line as the page shows it, its lines joined again.
std::string status_shown(AppHarness& h) {
    std::string shown;
    testing_support::walk(h.view(), [&](const ui::Element<app::RootMessage>& e) {
        if (e.props.key != "status") return;
        // Joins the texts of the children of the element keyed "status" with single spaces, so a
        // status the view splits over several lines compares equal to the one-line state value.
        for (const auto& line : e.children) shown += (shown.empty() ? "" : " ") + line.props.text;
    });
    return shown;
}

// Builds a fresh program database with fill applied and compresses it the way an upload does,
// giving bytes the fake service can serve as a download.
std::string compressed_program_image(const std::function<void(data_provider::Connection&)>& fill) {
    return sync_page::compress_image(program_image(fill));
}

}  // namespace

TEST(SyncPage, APastedKeyIsTakenOnlyWhenItIsTwentyFourAsciiLettersAndDigits) {
    struct Case {
        const char* name;
        std::optional<std::string> clipboard;
        bool taken;
    };
    // Each refused case changes one thing about kKey: length 23 or 25, a space or a hyphen inside,
    // a Cyrillic letter that keeps the byte count at 24, a line break in place of the last
    // character, an empty string, and no clipboard text at all.
    const Case cases[] = {
        {"24 letters and digits", kKey, true},
        {"23 characters", kKey.substr(0, 23), false},
        {"25 characters", kKey + "A", false},
        {"a space", "Zx9Yw8Vu7Ts6 q5Po4Nm3Lk2", false},
        {"a hyphen", "Zx9Yw8Vu7Ts6-q5Po4Nm3Lk2", false},
        {"a Cyrillic letter, 24 bytes", "Zx9Yw8Vu7Ts6Rq5Po4Nm3LЯ", false},
        {"a trailing line break", kKey.substr(0, 23) + "\n", false},
        {"empty clipboard", std::string(), false},
        {"no text on the clipboard", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness and service per case, so a key taken in one case cannot carry over into
        // the next.
        AppHarness h;
        FakeSyncService service;
        open_sync_page(h, service.client());
        paste_key(h, c.clipboard);

        // Read straight from the database connection, so the check covers what was persisted and
        // not only the page state.
        auto stored = data_provider::get_setting("SYNC_KEY", app_of(h).lock()->connection);
        if (c.taken) {
            EXPECT_TRUE(has_text(h.view(), kKey));
            EXPECT_TRUE(has_button(h.view(), "↑ Отправить"));
            EXPECT_EQ(stored, kKey);
            // The key survives a restart.
            AppHarness again(h.dir.path() / "data.db");
            open_sync_page(again, service.client());
            EXPECT_TRUE(has_text(again.view(), kKey));
        } else {
            EXPECT_TRUE(has_button(h.view(), "Создать сохранение"));
            EXPECT_FALSE(has_button(h.view(), "↑ Отправить"));
            // A refused paste must leave both the stored setting and the in-memory key unset.
            EXPECT_EQ(stored, std::nullopt);
            EXPECT_EQ(app_of(h).lock()->sync_key, std::nullopt);
        }
    }
}

TEST(SyncPage, CopyAndDisableWorkOnTheKeyAndDisablingSurvivesARestart) {
    AppHarness h;
    FakeSyncService service;
    open_sync_page(h, service.client());
    paste_key(h, kKey);
    // The clipboard is overwritten first, so the copy button is seen to put the key there rather
    // than leave the pasted value in place.
    h.runtime.clipboard = "something else";
    h.click("Скопировать в буффер обмена");
    EXPECT_EQ(h.runtime.clipboard, kKey);

    h.click("Отключить синхронизацию");
    EXPECT_TRUE(has_button(h.view(), "Создать сохранение"));
    EXPECT_TRUE(has_button(h.view(), "Вставить ключ из буффера"));
    // A restart on the same file must come up with no key, so disabling has to reach the database,
    // not only the page.
    AppHarness again(h.dir.path() / "data.db");
    EXPECT_EQ(app_of(again).lock()->sync_key, std::nullopt);
}

TEST(SyncPage, CreateKeyTakesOnlyAWellFormedKeyFromTheService) {
    struct Case {
        const char* name;
        std::optional<FakeSyncService::Answer> answer;
        std::optional<std::string> key;
        const char* status;
    };
    // With no override the fake service hands out its own first key; the other cases check that a
    // body with a trailing line break is refused, and that a non-200 status wins even when the
    // body is shaped like a key.
    const Case cases[] = {
        {"a fresh key", std::nullopt, "Key000000000000000000001", ""},
        {"a key and a line break", FakeSyncService::Answer{200, kKey + "\n"}, std::nullopt,
         "Ошибка синхронизации: сервер не выдал ключ"},
        {"an error page", FakeSyncService::Answer{503, "<html>busy</html>"}, std::nullopt,
         "Ошибка синхронизации: сервер ответил кодом 503"},
        {"a key-shaped body with an error status", FakeSyncService::Answer{500, kKey}, std::nullopt,
         "Ошибка синхронизации: сервер ответил кодом 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        FakeSyncService service;
        // An empty optional keeps the service's normal generate answer.
        service.answer_generate(c.answer);
        open_sync_page(h, service.client());
        h.click("Создать сохранение");
        EXPECT_EQ(app_of(h).lock()->sync_key, c.key);
        EXPECT_EQ(status_of(h), c.status);
        // The success case expects an empty status, so the rendered status line must be empty too.
        EXPECT_EQ(status_shown(h), c.status);
        if (c.key) {
            EXPECT_TRUE(has_text(h.view(), *c.key));
        }
    }
}

TEST(SyncPage, WhileATransferRunsBackAndFurtherTransfersAreIgnoredAndTheBarCycles) {
    for (const char* start : {"↑ Отправить", "↓ Скачать"}) {
        SCOPED_TRACE(start);
        AppHarness h;
        FakeSyncService service;
        // A stored image lets the download succeed once finish runs the held job.
        service.store(kKey, compressed_program_image({}));
        open_sync_page(h, service.client());
        paste_key(h, kKey);

        // The job is held, so the page stays busy while the test presses buttons; exactly one job
        // means exactly one transfer started.
        auto jobs = send_holding_jobs(h, testing_support::find_button(h.view(), start).on_press());
        ASSERT_EQ(jobs.size(), 1u);
        // The bar appears at zero before any tick has fired.
        EXPECT_EQ(progress_shown(h), 0.0f) << "the bar shows as soon as the transfer starts";

        for (const char* again : {"↑ Отправить", "↓ Скачать"}) {
            // While busy, pressing either button must produce no job at all.
            auto more =
                send_holding_jobs(h, testing_support::find_button(h.view(), again).on_press());
            EXPECT_TRUE(more.empty()) << again << " started a second transfer";
        }
        h.click("Назад");
        // Depth 2 is the selector plus the sync page, so the back press was ignored during the
        // transfer.
        EXPECT_EQ(h.depth(), 2u) << "the page closed during a transfer";

        // Each 200 ms tick moves the bar one step; after 5 it wraps to 0, so the sequence 1, 2, 3,
        // 4, 5, 0, 1 covers the cycle and its wrap.
        for (float expected : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 0.0f, 1.0f}) {
            h.advance(std::chrono::milliseconds(200));
            EXPECT_EQ(progress_shown(h), expected);
        }
        // After seven ticks there is still one pending timer, so each tick schedules at most the
        // next one.
        EXPECT_EQ(h.runtime.pending_timers(), 1u);

        // Running the held job delivers its result message, which ends the busy state and hides
        // the bar.
        finish(h, jobs);
        EXPECT_FALSE(h.top<sync_page::SyncState>().is_busy());
        EXPECT_EQ(progress_shown(h), std::nullopt);
        EXPECT_EQ(status_shown(h),
                  std::string(start) == "↑ Отправить" ? "Данные отправлены" : "Данные загружены");

        // The tick already on its way advances once and starts no other.
        h.advance(std::chrono::milliseconds(200));
        // Progress was 1 when the job finished, so that one tick leaves it at 2 in the state even
        // though the bar is hidden.
        EXPECT_EQ(h.top<sync_page::SyncState>().progress, 2.0f);
        EXPECT_EQ(h.runtime.pending_timers(), 0u);

        // With the transfer over, back closes the page and returns to the selector.
        h.click("Назад");
        EXPECT_EQ(h.depth(), 1u);
        EXPECT_TRUE(h.top_is<selector::SelectorState>());
    }
}

TEST(SyncPage, SwitchingSyncOffDuringATransferLetsItFinishWithTheOldKeyAndStaysOff) {
    // The copy on the service was sent by a machine with the key set.
    std::string copy = compressed_program_image(
        [](data_provider::Connection& c) { data_provider::set_setting("SYNC_KEY", kKey, c); });
    for (bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        AppHarness h;
        FakeSyncService service;
        // The stored copy carries the key in its own settings, so after the download the page must
        // keep sync off even though the downloaded file would set it.
        service.store(kKey, copy);
        open_sync_page(h, service.client());
        paste_key(h, kKey);
        // Held so the disable press lands while the transfer is in flight.
        auto jobs = send_holding_jobs(
            h, upload ? sync_msg(sync_page::Upload{}) : sync_msg(sync_page::Download{}));
        h.click("Отключить синхронизацию");
        EXPECT_TRUE(has_button(h.view(), "Создать сохранение"));

        finish(h, jobs);
        EXPECT_EQ(status_shown(h), upload ? "Данные отправлены" : "Данные загружены");
        // The finished transfer still used the key it started with.
        EXPECT_EQ(service.requests().back().path, (upload ? "/upload/" : "/download/") + kKey);
        EXPECT_TRUE(has_button(h.view(), "Создать сохранение"));
        // The restart must come up without a key, even though the downloaded file held one.
        AppHarness again(h.dir.path() / "data.db");
        EXPECT_EQ(app_of(again).lock()->sync_key, std::nullopt) << "sync came back on";
    }
}

TEST(SyncPage, UploadThenDownloadOnAnotherMachineGivesTheSameFileAndTheProgramUsesIt) {
    FakeSyncService service;
    AppHarness first;
    add_word(first, "山", "гора");
    add_word(first, "川", "река");
    open_sync_page(first, service.client());
    paste_key(first, kKey);
    first.click("↑ Отправить");
    ASSERT_EQ(status_of(first), "Данные отправлены");

    // A second harness with its own folder plays another machine that holds different words.
    AppHarness second;
    add_word(second, "古い", "старое слово");
    open_sync_page(second, service.client());
    paste_key(second, kKey);
    // The second machine's file before the download, expected back under data.db.previous.
    const std::string replaced = read_bytes(second.dir.path() / "data.db");
    second.click("↓ Скачать");
    ASSERT_EQ(status_of(second), "Данные загружены");

    // The downloaded file must equal the uploaded one byte for byte.
    EXPECT_TRUE(read_bytes(second.dir.path() / "data.db") ==
                read_bytes(first.dir.path() / "data.db"))
        << "the downloaded file differs from the uploaded one";
    EXPECT_TRUE(read_bytes(second.dir.path() / "data.db.previous") == replaced)
        << "the replaced file was not kept";
    // Only the new file and the kept previous one may remain in the folder.
    EXPECT_EQ((folder_names(second.dir.path())),
              (std::set<std::string>{"data.db", "data.db.previous"}));

    // The running program now works on the downloaded data, without a restart.
    EXPECT_EQ(app_of(second).lock()->words, app_of(first).lock()->words);
    EXPECT_EQ(app_of(second).lock()->sync_key, kKey);
    // A word added after the download must land in the new data.db: reopening it shows the two
    // downloaded words plus this one, in third place.
    add_word(second, "海", "море");
    {
        auto reopened = data_provider::open_existing(second.dir.path() / "data.db");
        auto stored = data_provider::load_words(reopened);
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[2].key, "海");
    }
    {
        data_provider::Statement fk(app_of(second).lock()->connection, "PRAGMA foreign_keys");
        ASSERT_TRUE(fk.step());
        EXPECT_EQ(fk.column_int64(0), 1) << "the reopened connection enforces foreign keys";
    }
    second.click("Назад");
    EXPECT_TRUE(second.top_is<selector::SelectorState>());
    // After the file swap and a trip through the selector, the page still shows the key.
    second.click("Синхронизация");
    EXPECT_TRUE(has_text(second.view(), kKey));

    // The dictionary lists the downloaded words, not the ones the file had before.
    second.click("Назад");
    second.click("Словарь");
    // Three words are the two downloaded ones plus 海; 古い belonged to the replaced file and must
    // not appear.
    EXPECT_TRUE(has_text(second.view(), "Всего слов: 3"));
    std::vector<std::string> shown;
    testing_support::walk(second.view(), [&](const ui::Element<app::RootMessage>& e) {
        if (e.kind == ui::Kind::Text || e.kind == ui::Kind::TextInput)
            shown.push_back(e.props.text);
    });
    auto on_page = [&](const std::string& t) {
        return std::find(shown.begin(), shown.end(), t) != shown.end();
    };
    EXPECT_TRUE(on_page("山"));
    EXPECT_TRUE(on_page("海"));
    EXPECT_FALSE(on_page("古い"));
}

TEST(SyncPage, ADownloadThatIsNotAGoodCopyLeavesTheDatabaseByteForByteAsItWas) {
    // An intact compressed program image; the truncated case below keeps only its first half.
    const std::string good_frame = compressed_program_image({});
    // 300 rows with 200-byte values, about 60,000 bytes of data, make the file extend well past
    // 12,288 bytes, so the overwrite below falls inside the file.
    std::string damaged = program_image([](data_provider::Connection& c) {
        for (int i = 0; i < 300; ++i) {
            data_provider::execute(c, "INSERT INTO words (key, value, tags) VALUES (?1, ?2, '')",
                                   "k" + std::to_string(i), std::string(200, 'v'));
        }
    });
    // Overwrites bytes 8192 through 12287, the file's third 4096-byte block, leaving its start
    // untouched.
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) damaged[i] = static_cast<char>(0xA5);

    struct Case {
        const char* name;
        FakeSyncService::Answer answer;
        const char* status;
    };
    // The cases move from a bad status, through bodies that fail decompression or decompress to
    // something other than a database, to a database of another schema, a damaged one, and one
    // that is intact but holds a word with a NULL key.
    const Case cases[] = {
        {"an error page",
         {500, "<html><body>Internal Server Error</body></html>"},
         "Ошибка синхронизации: сервер ответил кодом 500"},
        {"an HTML page with status 200",
         {200, "<html><body>Maintenance</body></html>"},
         "Ошибка синхронизации: ответ сервера не является сжатой копией данных"},
        {"a zstd frame of garbage",
         {200, sync_page::compress_image(std::string(5000, '\x17'))},
         "Ошибка синхронизации: ответ сервера не является базой данных"},
        {"a truncated frame",
         {200, good_frame.substr(0, good_frame.size() / 2)},
         "Ошибка синхронизации: копия данных пришла не полностью"},
        {"a frame of text",
         {200, sync_page::compress_image("just some text, not a database")},
         "Ошибка синхронизации: ответ сервера не является базой данных"},
        {"a frame of nothing",
         {200, sync_page::compress_image("")},
         "Ошибка синхронизации: ответ сервера не является базой данных"},
        {"an empty answer", {200, ""}, "Ошибка синхронизации: сервер прислал пустой ответ"},
        {"a database of another program",
         {200, sync_page::compress_image(sqlite_image(
                   {"CREATE TABLE notes (id, text)", "INSERT INTO notes VALUES (1, 'x')"}))},
         "Ошибка синхронизации: загруженный файл — не база данных Zenkari"},
        {"a damaged database",
         {200, sync_page::compress_image(damaged)},
         "Ошибка синхронизации: загруженная копия данных повреждена"},
        {"intact, but the program cannot read its words",
         {200,
          sync_page::compress_image(sqlite_image({
              "CREATE TABLE card_set (id INTEGER PRIMARY KEY, name, forward, backward, filter)",
              "CREATE TABLE settings (id text PRIMARY KEY, value text)",
              "CREATE TABLE word_group (id INTEGER PRIMARY KEY, name TEXT)",
              "CREATE TABLE words (id INTEGER PRIMARY KEY, key TEXT, value TEXT, tags TEXT, "
              "more TEXT, group_id integer)",
              "CREATE TABLE card_stats (id INTEGER PRIMARY KEY, word_id, set_id, score, "
              "last_opened)",
              "INSERT INTO word_group VALUES (1, 'Слова')",
              "INSERT INTO words VALUES (1, NULL, 'v', '', NULL, 1)",
          }))},
         "Ошибка синхронизации: программа не может прочитать загруженные данные; прежние данные "
         "восстановлены"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        FakeSyncService service;
        // Only the download answer is replaced; generate and upload keep their normal behaviour.
        service.answer_download(c.answer);
        auto word = add_word(h, "本", "книга");
        const auto db = h.dir.path() / "data.db";
        open_sync_page(h, service.client());
        paste_key(h, kKey);
        // Taken after the paste, since the paste writes the key into this file.
        const std::string before = read_bytes(db);

        h.click("↓ Скачать");
        EXPECT_FALSE(h.top<sync_page::SyncState>().is_busy());
        EXPECT_EQ(status_of(h), c.status);
        EXPECT_EQ(status_shown(h), c.status);
        // For every case the file, the folder listing and the in-memory words must match what they
        // were before the press.
        EXPECT_TRUE(read_bytes(db) == before) << "the file changed";
        EXPECT_EQ(folder_names(h.dir.path()), std::set<std::string>{"data.db"});
        EXPECT_EQ(app_of(h).lock()->words, std::vector<lang::WordData>{word});

        // The program still writes to its own file.
        add_word(h, "紙", "бумага");
        // Two words on reopening shows the live connection still writes to data.db.
        auto reopened = data_provider::open_existing(db);
        EXPECT_EQ(data_provider::load_words(reopened).size(), 2u);
    }
}

TEST(SyncPage, AKeyLoadedFromTheDatabaseIsUsedOnlyWhenValid) {
    TempDir dir;
    const auto db = dir.path() / "data.db";
    {
        auto connection = data_provider::open_database(db);
        // Written straight into settings, bypassing the paste check: a 34-character value
        // containing slashes.
        data_provider::set_setting("SYNC_KEY", "../upload/AAAAAAAAAAAAAAAAAAAAAAAA", connection);
    }
    AppHarness h(db);
    FakeSyncService service;
    open_sync_page(h, service.client());
    // Taken after the page opens, so only the presses are checked for writes.
    const std::string before = read_bytes(db);
    for (const char* press : {"↑ Отправить", "↓ Скачать"}) {
        SCOPED_TRACE(press);
        h.click(press);
        EXPECT_FALSE(h.top<sync_page::SyncState>().is_busy());
        EXPECT_EQ(status_shown(h), "Ошибка синхронизации: ключ синхронизации недействителен");
    }
    // The key must be refused before any request; the fake service recorded none.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(read_bytes(db) == before) << "the file changed";
}

TEST(SyncPage, AnUploadTheServiceRefusesIsReportedAsAFailure) {
    AppHarness h;
    FakeSyncService service;
    // A 507 with a text body; the page must report the code, not the body.
    service.answer_upload(FakeSyncService::Answer{507, "quota exceeded"});
    open_sync_page(h, service.client());
    paste_key(h, kKey);
    h.click("↑ Отправить");
    EXPECT_FALSE(h.top<sync_page::SyncState>().is_busy());
    EXPECT_EQ(status_shown(h), "Ошибка синхронизации: сервер ответил кодом 507");
}

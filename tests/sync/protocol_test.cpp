/*
 * Checks the sync client's wire behaviour against a FakeSyncService and against capture servers:
 * request paths under a base URL prefix, the exact multipart upload, refusal of an unverified
 * certificate, key validation before any request, and timeouts on a server that never answers. It
 * also checks that the zstd helpers round-trip and enforce their size limit, and that take_image
 * yields an intact database in WAL mode and while another thread writes. Images are verified
 * through words_in, which writes them to a temporary file, runs an integrity check and reads the
 * words back.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zstd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "data_provider/words.h"
#include "fake_service.h"
#include "sync/compression.h"
#include "sync/database_file.h"
#include "sync/error.h"
#include "sync/key.h"
#include "sync_support.h"

using namespace sync_testing;
using testing_support::AppHarness;
using testing_support::TempDir;

namespace {

// A well-formed key; the invalid keys below are made by altering it.
const std::string kKey = "AbCdEfGhIjKlMnOpQrStUv12";

// Deterministic filler: the low byte of each mt19937 output for the seed, so the bytes repeat on
// every run and barely compress.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// Words of a database image, read from a copy on disk.
std::vector<lang::WordData> words_in(const std::string& image) {
    // The copy goes into a fresh TempDir; connection, declared after dir, is destroyed before the
    // folder when the function returns.
    TempDir dir;
    auto file = dir.path() / "copy.db";
    std::ofstream(file, std::ios::binary) << image;
    auto connection = data_provider::open_existing(file);
    // An intact database answers integrity_check with the single row "ok"; any other text fails
    // the test before the words are read.
    data_provider::Statement check(connection, "PRAGMA integrity_check");
    EXPECT_TRUE(check.step());
    EXPECT_EQ(check.column_text(0), "ok");
    return data_provider::load_words(connection);
}

}  // namespace

TEST(SyncProtocol, RequestsAreTheBaseUrlDirectlyFollowedByTheirPath) {
    for (std::string prefix : {"/", "/api/v1/"}) {
        SCOPED_TRACE(prefix);
        FakeSyncService service(prefix);
        AppHarness h;
        auto client = service.client();

        // Three calls in order, generate, upload and download, each recorded by the service; every
        // path must be the prefix followed by the route, with no doubled or missing slash.
        EXPECT_EQ(client->first_sync(), "Key000000000000000000001");
        client->send_data(kKey, app_of(h));
        client->load_data(kKey, app_of(h));

        auto requests = service.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, prefix + "generate");
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].path, prefix + "upload/" + kKey);
        EXPECT_EQ(requests[2].method, "GET");
        EXPECT_EQ(requests[2].path, prefix + "download/" + kKey);
    }
}

TEST(SyncProtocol, UploadIsOneBarePartNamedDbHoldingOneZstdFrameOfTheFile) {
    AppHarness h;
    add_word(h, "水", "вода");
    const std::string file = read_bytes(h.dir.path() / "data.db");

    RawCapture capture;
    sync_page::SyncService client(capture.base_url(), TestCertificate::get().cert_pem);
    client.send_data(kKey, app_of(h));

    std::string head = capture.head();
    // rfind at position 0 tests that the head begins with this exact request line.
    ASSERT_EQ(head.rfind("POST /upload/" + kKey + " HTTP/1.1\r\n", 0), 0u) << head;
    const std::string type_line = "\r\nContent-Type: multipart/form-data; boundary=";
    auto at = head.find(type_line);
    ASSERT_NE(at, std::string::npos) << head;
    // The boundary runs from the end of the header prefix to the end of that header line.
    std::string boundary = head.substr(at + type_line.size());
    boundary = boundary.substr(0, boundary.find("\r\n"));

    // The body must be exactly one part named db, with no filename and no Content-Type header,
    // then the closing boundary.
    const std::string opening =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"db\"\r\n\r\n";
    const std::string closing = "\r\n--" + boundary + "--\r\n";
    std::string body = capture.body();
    ASSERT_GE(body.size(), opening.size() + closing.size());
    EXPECT_EQ(body.substr(0, opening.size()), opening);
    EXPECT_EQ(body.substr(body.size() - closing.size()), closing);

    std::string part = body.substr(opening.size(), body.size() - opening.size() - closing.size());
    // A compressed size equal to the part's size means one complete frame with nothing after it.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(part.data(), part.size()), part.size())
        << "the part is exactly one frame";
    // Decompressing under the client's own cap must give back data.db exactly.
    EXPECT_TRUE(sync_page::decompress_image(part, sync_page::kMaxImageBytes) == file);
}

TEST(SyncProtocol, AServerWithoutATrustedCertificateIsRefused) {
    FakeSyncService service;
    AppHarness h;
    // The self-signed test certificate is not among the system's authorities, so the handshake
    // must fail.
    sync_page::SyncService unverified(service.base_url());  // the system's authorities only
    try {
        unverified.send_data(kKey, app_of(h));
        FAIL() << "the upload went through";
    } catch (const sync_page::SyncError& e) {
        EXPECT_STREQ(e.what(), "сертификат сервера не прошёл проверку");
    }
    // No request reached the handler, so nothing was sent before the certificate check.
    EXPECT_TRUE(service.requests().empty());
}

TEST(SyncProtocol, InvalidKeysNeverReachTheService) {
    // The last key is built with an explicit length so its NUL stays inside a 24-byte string; a
    // C-string constructor would stop after 12 characters.
    const std::string keys[] = {"AbCdEfGhIjKlMnOpQrStUv1",
                                "AbCdEfGhIjKlMnOpQrStUv123",
                                "AbCdEfGhIjK MnOpQrStUv12",
                                "AbCdEfGhIjK-MnOpQrStUv12",
                                "AbCdEfGhIjKlMnOpQrStUvЯ",
                                "../../admin/AbCdEfGhIjKl",
                                "",
                                std::string("AbCdEfGhIjKl\0nOpQrStUv12", 24)};
    FakeSyncService service;
    AppHarness h;
    auto client = service.client();
    const std::string before = read_bytes(h.dir.path() / "data.db");
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(sync_page::is_valid_key(key));
        // Both transfers must throw; the empty request log and the unchanged file below show they
        // failed before any request or write.
        EXPECT_THROW(client->send_data(key, app_of(h)), sync_page::SyncError);
        EXPECT_THROW(client->load_data(key, app_of(h)), sync_page::SyncError);
    }
    EXPECT_TRUE(service.requests().empty());
    EXPECT_TRUE(read_bytes(h.dir.path() / "data.db") == before) << "the file changed";
}

TEST(SyncProtocol, ATransferTheServerNeverAnswersEndsWithinTheLimits) {
    struct Case {
        const char* name;
        bool silent_port;  // else the server reads the request and never answers
        bool upload;
    };
    const Case cases[] = {
        {"no handshake, download", true, false},
        {"no handshake, upload", true, true},
        {"no answer, download", false, false},
        {"no answer, upload", false, true},
    };
    // Both limits at one second, so each stalled case ends quickly.
    const sync_page::SyncLimits limits{std::chrono::milliseconds(1000), std::chrono::seconds(1)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        const std::string before = read_bytes(h.dir.path() / "data.db");
        SilentPort silent;
        FakeSyncService service;
        // The silent port accepts but never starts TLS, while the hanging service completes TLS
        // and reads the request but holds its answer.
        service.hang();
        sync_page::SyncService client(c.silent_port ? silent.base_url() : service.base_url(),
                                      TestCertificate::get().cert_pem, limits);
        try {
            if (c.upload) {
                client.send_data(kKey, app_of(h));
            } else {
                client.load_data(kKey, app_of(h));
            }
            FAIL() << "the transfer claimed success";
        } catch (const sync_page::SyncError& e) {
            // A stall before the handshake and one after the request must give the same message.
            EXPECT_STREQ(e.what(), "сервер не отвечает");
        }
        EXPECT_TRUE(read_bytes(h.dir.path() / "data.db") == before) << "the file changed";
    }
}

TEST(SyncCompression, RoundTripsAndRejectsWhatIsNotOneWholeImage) {
    // 3 MiB of random bytes plus 1 MiB of one letter, 4,194,304 bytes in all; passing that size as
    // the limit checks that an image exactly at it is accepted.
    const std::string image = random_bytes(3 << 20, 1) + std::string(1 << 20, 'z');
    const std::string frame = sync_page::compress_image(image);
    EXPECT_TRUE(sync_page::decompress_image(frame, image.size()) == image) << "exactly the limit";
    // An empty image round-trips to an empty string, whereas an empty answer is rejected below.
    EXPECT_EQ(sync_page::decompress_image(sync_page::compress_image(""), 10), "");

    struct Bad {
        const char* name;
        std::string bytes;
        std::size_t limit;
    };
    // Each case must throw SyncError: text that is not zstd, nothing at all, half a frame, a frame
    // short by its last byte, bytes after a whole frame, and a whole frame one byte over its
    // limit.
    const Bad bad[] = {
        {"not zstd", "<html><body>502 Bad Gateway</body></html>", 1 << 20},
        {"empty answer", "", 1 << 20},
        {"truncated frame", frame.substr(0, frame.size() / 2), image.size()},
        {"frame missing its last byte", frame.substr(0, frame.size() - 1), image.size()},
        {"garbage after the frame", frame + "garbage", image.size()},
        {"one byte over the limit", frame, image.size() - 1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(sync_page::decompress_image(b.bytes, b.limit), sync_page::SyncError);
    }
}

TEST(SyncImage, HoldsEveryCommittedChangeOfAFileInWriteAheadLogMode) {
    AppHarness h;
    // In WAL mode committed changes can sit in the -wal file rather than the main file, so the
    // image must still show the word added next.
    app_of(h).lock()->connection.execute("PRAGMA journal_mode=WAL");
    auto word = add_word(h, "猫", "кошка");
    std::string image = sync_page::take_image(app_of(h));
    auto words = words_in(image);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], word);
}

TEST(SyncImage, IsAnIntactDatabaseWhileOtherWritesGoOn) {
    AppHarness h;
    auto app = app_of(h);
    std::atomic<bool> stop{false};
    // The writer locks the app state for each insert and lets go between iterations, so take_image
    // can get the lock.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            auto state = app.lock();
            lang::WordData word;
            word.key = "語" + std::to_string(i);
            word.value = std::string(300, 'x');
            word.tags = "load";
            word.group_id = 1;
            data_provider::update_word(word, state->connection);
        }
    });
    std::size_t last = 0;
    for (int i = 0; i < 15; ++i) {
        auto words = words_in(sync_page::take_image(app));
        // Words are only ever added, so each image must hold at least as many as the one before.
        EXPECT_GE(words.size(), last) << "an image lost words an earlier one had";
        last = words.size();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The writer is stopped and joined before the harness goes away, since it uses the harness's
    // app.
    stop = true;
    writer.join();
}

#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace cards_test {

// A small valid WAV file: 16-bit mono PCM of `frames` samples at `rate`.
std::string make_wav(int frames, int rate = 8000);

// A speech engine on a loopback port: it records every request and answers the audio query
// with a JSON text and the synthesis with a generated WAV file, unless told otherwise.
class FakeEngine {
  public:
    struct Request {
        std::string path;
        std::string target;  // path and query as sent
        std::string text;    // the decoded `text` parameter
        std::string speaker;
        std::string content_type;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string content_type;
    };

    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    std::string address() const;
    std::vector<Request> requests() const;

    // Replace the default answers.
    std::function<Answer(const Request&)> audio_query;
    std::function<Answer(const Request&)> synthesis;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

// An address where nothing listens.
std::string closed_address();

}  // namespace cards_test

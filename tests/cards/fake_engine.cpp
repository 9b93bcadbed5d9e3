/*
 * Runs a local HTTP speech engine for the tests on a background thread. The constructor installs
 * default answers and sends both POST paths through one handler. That handler copies each request
 * into requests_ under mutex_, then asks audio_query or synthesis for the reply. The constructor
 * then binds a free loopback port and waits until the server is running. Tests read what was sent
 * through requests(). make_wav supplies the default audio, and closed_address gives a port with no
 * listener for the engine-down case.
 */
#include "fake_engine.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace cards_test {

namespace {

// Little-endian, low byte first, as RIFF stores its numbers; put32 is two put16 calls, low half
// first.
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// Each frame is one 16-bit sample of a 440 Hz sine at amplitude 8000, about a quarter of full
// scale. make_wav(800) at the default 8000 Hz is 0.1 s: 1600 data bytes after a 44-byte header.
std::string make_wav(int frames, int rate) {
    std::string data;
    for (int i = 0; i < frames; ++i)
        put16(data, static_cast<std::uint16_t>(
                        static_cast<std::int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    std::string out = "RIFF";
    // The RIFF size counts everything after this field: the 36 header bytes that follow, plus the
    // samples.
    put32(out, static_cast<std::uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(rate));
    // Byte rate, then block align: mono 16-bit takes 2 bytes per frame, so 16000 bytes per second
    // at 8000 Hz.
    put32(out, static_cast<std::uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, static_cast<std::uint32_t>(data.size()));
    return out + data;
}

FakeEngine::FakeEngine() : server_(std::make_unique<httplib::Server>()) {
    audio_query = [](const Request& r) {
        return Answer{200, "{\"accent_phrases\":[],\"kana\":\"" + r.text + "\"}",
                      "application/json"};
    };
    synthesis = [](const Request&) { return Answer{200, make_wav(800), "audio/wav"}; };
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request r{req.path,
                  req.target,
                  req.get_param_value("text"),
                  req.get_param_value("speaker"),
                  req.get_header_value("Content-Type"),
                  req.body};
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        // Any path other than /audio_query goes to synthesis; only the two paths are registered.
        Answer a = req.path == "/audio_query" ? audio_query(r) : synthesis(r);
        res.status = a.status;
        // An answer with an empty content type is sent as text/plain.
        res.set_content(a.body, a.content_type.empty() ? "text/plain" : a.content_type.c_str());
    };
    server_->Post("/audio_query", handle);
    server_->Post("/synthesis", handle);
    // The system picks the port. Binding before the thread starts makes address() valid as soon as
    // construction returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // The wait loop after this line lasts until listen is running, so a request sent right after
    // construction is not refused.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeEngine::~FakeEngine() {
    // stop must come first: listen_after_bind blocks the thread until then, and join would
    // otherwise wait for ever.
    server_->stop();
    thread_.join();
}

std::string FakeEngine::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<FakeEngine::Request> FakeEngine::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, because the server thread appends while tests read.
    return requests_;
}

// Port 0 in the zeroed address lets the system pick a free loopback port. getsockname reads which
// port it chose, and closing the socket leaves nothing listening there.
std::string closed_address() {
    // Bind a port, then let it go: nothing listens there afterwards.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

}  // namespace cards_test

/*
 * Gets spoken audio for a text from a local speech engine over HTTP and caches it on disk, named
 * by the SHA-256 of the text. When the file is missing, get_voice calls fetch_speech, which makes
 * two POSTs on one curl handle: an audio query, then a synthesis of that query. decode_sound
 * checks the body through libsndfile's virtual I/O over the bytes in memory, and write_cache_file
 * stores it by renaming. play_sound reads the cached file back into PCM for the output. Helpers
 * report failures as SpeechError, and get_voice and play_sound print them and return an empty
 * result.
 */
#include "data_provider/voice.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include "data_provider/sqlite.h"

namespace fs = std::filesystem;

namespace data_provider {

namespace {

// The engine may take its time to synthesise, but it must answer at all.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kRequestTimeoutSeconds = 60;

// Carries a failure from the helpers up to get_voice, which prints the message and returns
// nothing.
struct SpeechError {
    std::string message;
};

void init_curl() {
    static std::once_flag once;
    // call_once runs libcurl's global initialisation a single time before the first handle is
    // created, whichever thread gets there first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// libcurl's write callback appends each chunk to the std::string passed as WRITEDATA. It returns
// the full byte count because any other count makes libcurl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

CurlHandle new_handle() {
    init_curl();
    CurlHandle curl(curl_easy_init());
    if (!curl) throw SpeechError{"cannot create an HTTP client"};
    return curl;
}

// One POST to the engine; the answer's body when it is a success.
std::string post(CURL* curl, const std::string& url, const std::string& body, bool json) {
    std::string answer;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // No "Expect: 100-continue" pause for a long audio query.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    // If the first append failed, list is null and no Content-Type is added. headers owns whatever
    // list exists and frees it on every exit, throws included.
    if (json && list) list = curl_slist_append(list, "Content-Type: application/json");
    headers.reset(list);

    // The handle is reused for both requests of fetch_speech. The reset clears the options of the
    // previous call, among them its header pointer, whose list is already freed.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only plain http is allowed, so an engine address with any other scheme fails the transfer.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    // The engine is on this machine: a proxy from the environment has no business here.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Stops libcurl from using signals for its timeouts, which matters when requests run off the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must outlive curl_easy_perform; as a reference
    // parameter it does. The size is given explicitly so the bytes are never measured as a C
    // string, and an empty body sends a zero-length POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) throw SpeechError{fmt::format("{}: {}", url, curl_easy_strerror(code))};
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 2xx is an error, a redirect included. status stays 0 when no response
    // code was received, and that fails too.
    if (status < 200 || status > 299)
        throw SpeechError{fmt::format("{}: the engine answered {}", url, status)};
    return answer;
}

std::string fetch_speech(const std::string& engine, const std::string& text) {
    CurlHandle curl = new_handle();
    // curl_easy_escape percent-encodes the text for the query string, and its result must be
    // released with curl_free, which the deleter does.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(curl.get(), text.data(), static_cast<int>(text.size())), &curl_free);
    if (!escaped) throw SpeechError{"cannot encode the text"};
    // The audio query goes out with an empty body. Its answer becomes the JSON body of the
    // synthesis request, whose answer is the sound bytes.
    std::string query =
        post(curl.get(), fmt::format("{}/audio_query?text={}&speaker=11", engine, escaped.get()),
             std::string(), false);
    return post(curl.get(), fmt::format("{}/synthesis?speaker=11", engine), query, true);
}

// A sound file in memory, for libsndfile.
struct MemoryFile {
    // A borrowed pointer: the string has to outlive the SNDFILE opened on it. decode_sound keeps
    // to this because read_pcm closes the file before the call returns.
    const std::string* bytes;
    sf_count_t position = 0;
};

sf_count_t memory_length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(file->bytes->size());
    // Any whence other than SEEK_CUR or SEEK_END counts as SEEK_SET. A seek to exactly the end is
    // allowed, while one before the start or past the end returns -1 and leaves the position
    // unchanged.
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > size) return -1;
    file->position = target;
    return target;
}
sf_count_t memory_read(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t size = static_cast<sf_count_t>(file->bytes->size());
    // At or past the end, n is zero or negative and nothing is copied; near the end fewer than
    // count bytes are returned.
    sf_count_t n = std::min(count, size - file->position);
    if (n <= 0) return 0;
    std::memcpy(out, file->bytes->data() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}
// The file is opened for reading only, so every write reports zero bytes.
sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::optional<ui::Pcm> read_pcm(SNDFILE* file, const SF_INFO& info) {
    // Takes ownership at once, so the SNDFILE is closed on every return, the refusals below
    // included.
    std::unique_ptr<SNDFILE, decltype(&sf_close)> owner(file, &sf_close);
    // Header values that would make the buffer size meaningless are refused. Zero frames is
    // accepted and gives an empty sound.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) return std::nullopt;
    ui::Pcm pcm;
    pcm.sample_rate = info.samplerate;
    pcm.channels = info.channels;
    // Samples are interleaved, frames times channels: two seconds of 24000 Hz mono is 48000
    // shorts.
    pcm.samples.resize(static_cast<std::size_t>(info.frames) *
                       static_cast<std::size_t>(info.channels));
    sf_count_t read = sf_readf_short(file, pcm.samples.data(), info.frames);
    // A file that yields fewer frames than its header claims is refused rather than padded.
    if (read < info.frames) return std::nullopt;
    return pcm;
}

// Writes beside the final name and renames, so a failed write never leaves a file that later
// lookups would take for a finished sound.
void write_cache_file(const fs::path& path, const std::string& bytes) {
    // A random suffix per call keeps two writers of the same text from sharing a partial file; the
    // name becomes "<hash>.wav.<16 hex digits>.part".
    thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path partial = path;
    partial += fmt::format(".{:016x}.part", rng());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // close flushes the stream, so an error that only appears on the flush is still caught by
        // the check below.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw SpeechError{fmt::format("cannot write {}", partial.string())};
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at path, so two fetches of the same text
    // racing each other both end with one complete file.
    fs::rename(partial, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw SpeechError{fmt::format("cannot write {}: {}", path.string(), ec.message())};
    }
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    // EVP_MAX_MD_SIZE bounds any digest. For SHA-256 the length comes back as 32, which gives 64
    // hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    hex.reserve(length * 2);
    // Each byte becomes two lowercase digits with zero padding: 0x0a gives "0a".
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

std::optional<ui::Pcm> decode_sound(const std::string& bytes) {
    MemoryFile memory{&bytes};
    // The callbacks are listed in the order of SF_VIRTUAL_IO's fields: length, seek, read, write,
    // tell.
    SF_VIRTUAL_IO io{&memory_length, &memory_seek, &memory_read, &memory_write, &memory_tell};
    SF_INFO info{};
    // libsndfile finds the format from the header and fills info with the rate, channels and frame
    // count that read_pcm checks.
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return std::nullopt;
    return read_pcm(file, info);
}

std::optional<ui::Pcm> decode_sound_file(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return std::nullopt;
    return read_pcm(file, info);
}

Voice::Voice(std::string engine_address, std::optional<fs::path> cache_folder)
    : engine_(std::move(engine_address)), cache_folder_(std::move(cache_folder)) {}

fs::path Voice::cache_folder() const {
    // When no folder was given, app_data_dir is asked again on each call.
    return cache_folder_ ? *cache_folder_ : app_data_dir() / "voice";
}

fs::path Voice::cache_file(std::string_view text) const {
    return cache_folder() / (sha256_hex(text) + ".wav");
}

std::optional<fs::path> Voice::get_voice(const std::string& text) const {
    try {
        fs::path folder = cache_folder();
        std::error_code ec;
        // Only the last level is created. A missing parent makes create_directory set ec, and the
        // fetch is abandoned.
        if (!fs::exists(folder, ec)) {
            fs::create_directory(folder, ec);
            if (ec)
                throw SpeechError{
                    fmt::format("cannot create {}: {}", folder.string(), ec.message())};
        }
        fs::path path = folder / (sha256_hex(text) + ".wav");
        // A file present at this path is returned as it is, without decoding. The rename in
        // write_cache_file keeps a partial write from ever having this name.
        if (fs::exists(path, ec)) return path;

        std::string sound = fetch_speech(engine_, text);
        // The engine's bytes are decoded only to confirm they are sound; the samples are
        // discarded, and play_sound decodes again from disk.
        if (!decode_sound(sound)) throw SpeechError{"the engine's answer is not a sound file"};
        write_cache_file(path, sound);
        return path;
    } catch (const SpeechError& error) {
        std::cerr << "Не удалось получить произношение: " << error.message << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "Не удалось получить произношение: " << error.what() << std::endl;
    }
    return std::nullopt;
}

bool Voice::play_sound(const std::string& text, ui::AudioOutput* output) const {
    std::optional<fs::path> path = get_voice(text);
    if (!path) return false;
    // Plays from the file rather than from memory, so a cached sound and a fresh one take the same
    // path.
    std::optional<ui::Pcm> pcm = decode_sound_file(*path);
    if (!pcm) {
        std::cerr << "Не удалось прочитать звук " << path->string() << std::endl;
        return false;
    }
    // The output is checked only after fetching, so a null output still fills the cache.
    if (!output) return false;
    try {
        // The device's exceptions are printed and count as not played.
        return output->play(*pcm);
    } catch (const std::exception& error) {
        std::cerr << "Не удалось воспроизвести звук: " << error.what() << std::endl;
        return false;
    }
}

}  // namespace data_provider

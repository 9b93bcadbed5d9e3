#include <atomic>
#include <random>
#include <system_error>

#include "support/app_harness.h"

namespace testing_support {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("zenkari-test-" + std::to_string(rd()) + "-" +
                                 std::to_string(counter++));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

AppHarness::AppHarness() : screen(app::ScreenState::boot_from(dir.path() / "data.db")) {}

AppHarness::AppHarness(const std::filesystem::path& db_file)
    : screen(app::ScreenState::boot_from(db_file)) {}

void AppHarness::send(app::RootMessage msg) {
    auto update = [this](app::RootMessage m) { return screen.update(std::move(m)); };
    runtime.run(update(std::move(msg)));
    runtime.settle(update);
}

void AppHarness::click(const std::string& label) {
    auto b = find_button(view(), label);
    ASSERT_TRUE(b.on_press) << "button \"" << label << "\" is disabled";
    send(b.on_press());
}

void AppHarness::type(const std::string& placeholder, const std::string& text) {
    auto input = find_input(view(), placeholder);
    ASSERT_TRUE(input.on_input);
    send(input.on_input(text));
}

void AppHarness::advance(std::chrono::milliseconds d) {
    runtime.advance(d, [this](app::RootMessage m) { return screen.update(std::move(m)); });
}

}  // namespace testing_support

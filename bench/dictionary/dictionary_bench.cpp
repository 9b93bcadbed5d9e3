// The dictionary page over the synthetic dictionary (100,000 words in five groups of about
// 20,000): recomputing the selection with two ticked tags, recomputing the tag panel after a
// tags edit, and one keystroke in a row of the first group from the message to the widgets
// updated by the offscreen renderer. The resident memory of the process with the page open is
// reported as a counter of the keystroke benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <unistd.h>

#include "bench_db.h"
#include "main/screen_state.h"
#include "ui/qt/renderer.h"

namespace {

std::filesystem::path bench_db() {
    static std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("zenkari-bench-dictionary-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto file = dir / "data.db";
        synthetic::write_bench_db(file, 100000, 3);
        return file;
    }();
    return path;
}

struct QuietStdout {
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    ~QuietStdout() { std::cout.rdbuf(saved); }
};

// The shell with the dictionary page open, as the learner gets it from the menu.
struct OpenDictionary {
    app::ScreenState screen = app::ScreenState::boot_from(bench_db());
    OpenDictionary() { screen.update(app::RootMessage{selector::SelectorMessage{selector::OpenDictionary{}}}); }
    dictionary::DictionaryState& page() {
        return std::get<dictionary::DictionaryState>(screen.pages.back().value);
    }
};

void BM_UpdateWordsIncludeTwoTicks(benchmark::State& state) {
    OpenDictionary d;
    auto& page = d.page();
    auto tag = page.tag_filter.begin();
    tag->second = true;
    (++tag)->second = true;
    std::uint32_t group = page.app.lock()->word_groups[0].id;
    QuietStdout quiet;
    for (auto _ : state) page.update_words_include(group);
    state.counters["selected"] = static_cast<double>(
        std::count(page.words_include().begin(), page.words_include().end(), true));
}
BENCHMARK(BM_UpdateWordsIncludeTwoTicks)->Unit(benchmark::kMillisecond);

void BM_TagsEdit(benchmark::State& state) {
    OpenDictionary d;
    std::size_t i = 0;
    for (auto _ : state) {
        // The whole message: the edited text tidied, the word changed, the tag panel rebuilt.
        d.screen.update(app::RootMessage{dictionary::DictionaryMessage{
            dictionary::TagsChanged{i % 1000, i % 2 ? "глагол, jlpt" : "глагол"}}});
        ++i;
    }
}
BENCHMARK(BM_TagsEdit)->Unit(benchmark::kMillisecond);

void BM_UpdateTags(benchmark::State& state) {
    OpenDictionary d;
    for (auto _ : state) d.page().update_tags();
}
BENCHMARK(BM_UpdateTags)->Unit(benchmark::kMillisecond);

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
}

void BM_KeystrokeOnScreen(benchmark::State& state) {
    OpenDictionary d;
    QWidget host;
    ui::qt::Renderer<app::RootMessage> renderer(&host, [](app::RootMessage) {}, [] {});
    host.resize(1024, 768);
    host.show();
    renderer.render(d.screen.view());
    QApplication::processEvents();
    renderer.render(d.screen.view());
    QApplication::processEvents();

    // The first row of the first group, as the learner sees it.
    std::size_t position = 0;
    std::string key;
    {
        auto app = d.page().app.lock();
        std::uint32_t first = app->word_groups[0].id;
        while (app->words[position].group_id != first) ++position;
        key = app->words[position].key;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        std::string typed = key + (n++ % 2 ? "あ" : "");
        d.screen.update(app::RootMessage{
            dictionary::DictionaryMessage{dictionary::KeyChanged{position, typed}}});
        renderer.render(d.screen.view());
        // Paint what changed, as the screen would.
        host.repaint();
    }
    state.counters["rss_mb"] = resident_mb();
}
BENCHMARK(BM_KeystrokeOnScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                  : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(bench_db().parent_path(), ec);
    return 0;
}

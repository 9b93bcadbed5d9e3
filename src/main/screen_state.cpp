#include "main/screen_state.h"

#include "data_provider/card_sets.h"
#include "data_provider/settings.h"
#include "data_provider/sqlite.h"
#include "data_provider/words.h"

namespace app {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A page message and its page stand at the same index of their variants; routing relies on it.
template <std::size_t I, class Msg, class State>
constexpr bool pairs_at() {
    return std::is_same_v<std::variant_alternative_t<I, RootMessage::Value>, Msg> &&
           std::is_same_v<std::variant_alternative_t<I, Page::Value>, State>;
}
static_assert(pairs_at<0, selector::SelectorMessage, selector::SelectorState>());
static_assert(pairs_at<1, quiz::QuizMessage, quiz::QuizState>());
static_assert(pairs_at<2, writing::WritingMessage, writing::WritingState>());
static_assert(pairs_at<3, randomizer::RandomizerMessage, randomizer::RandomizerState>());

template <class PageMsg>
auto wrap() {
    return [](PageMsg m) { return RootMessage{std::move(m)}; };
}

// A back message, handled by the root for pages that have no `navigate`.
bool is_back(const RootMessage::Value& v) {
    return std::visit(Overloaded{
                          [](const quiz::QuizMessage& m) {
                              return std::holds_alternative<quiz::Finish>(m);
                          },
                          [](const writing::WritingMessage& m) {
                              return std::holds_alternative<writing::Finish>(m);
                          },
                          [](const randomizer::RandomizerMessage& m) {
                              return std::holds_alternative<randomizer::Back>(m);
                          },
                          [](const auto&) { return false; },
                      },
                      v);
}

}  // namespace

ScreenState ScreenState::boot() {
    return boot_from(data_provider::app_data_dir() / "data.db");
}

ScreenState ScreenState::boot_from(const std::filesystem::path& db_file) {
    AppState state;
    state.connection = data_provider::open_database(db_file);
    state.words = data_provider::load_words(state.connection);
    state.card_sets = data_provider::load_card_sets(state.connection);
    state.word_groups = data_provider::load_word_groups(state.connection);
    state.sync_key = data_provider::get_setting("SYNC_KEY", state.connection);
    AppHandle handle(std::move(state));

    ScreenState screen;
    screen.pages.push_back(Page{selector::SelectorState{lang::KanaSet::hiragana(), handle, false}});
    return screen;
}

ui::Task<RootMessage> ScreenState::update(RootMessage msg) {
    Page& top = pages.back();

    if (std::holds_alternative<ui::KeyEvent>(msg.value)) {
        // Only the card review page reacts to keys; it joins here when it exists.
        return {};
    }

    // A message for a page that is no longer on top: normally a task that outlived its page.
    if (msg.value.index() != top.value.index()) return {};

    if (auto* menu = std::get_if<selector::SelectorState>(&top.value)) {
        const auto& m = std::get<selector::SelectorMessage>(msg.value);
        std::optional<Page> next = menu->navigate(m);
        if (!next) {
            menu->apply(m);
        } else if (std::holds_alternative<Back>(next->value)) {
            if (pages.size() > 1) pages.pop_back();
        } else {
            pages.push_back(std::move(*next));
        }
        return {};
    }

    if (is_back(msg.value)) {
        pages.pop_back();
        return {};
    }

    return std::visit(
        Overloaded{
            [&](quiz::QuizState& s) {
                return s.update(std::get<quiz::QuizMessage>(msg.value));
            },
            [&](writing::WritingState& s) {
                return s.update(std::get<writing::WritingMessage>(msg.value));
            },
            [&](randomizer::RandomizerState& s) {
                return s.update(std::get<randomizer::RandomizerMessage>(msg.value));
            },
            [](auto&) { return ui::Task<RootMessage>{}; },
        },
        top.value);
}

ui::Element<RootMessage> ScreenState::view() const {
    return std::visit(
        Overloaded{
            [](const selector::SelectorState& s) {
                return s.view().map<RootMessage>(wrap<selector::SelectorMessage>());
            },
            [](const quiz::QuizState& s) {
                return s.view().map<RootMessage>(wrap<quiz::QuizMessage>());
            },
            [](const writing::WritingState& s) {
                return s.view().map<RootMessage>(wrap<writing::WritingMessage>());
            },
            [](const randomizer::RandomizerState& s) {
                return s.view().map<RootMessage>(wrap<randomizer::RandomizerMessage>());
            },
            [](const Back&) { return ui::column<RootMessage>(); },
        },
        pages.back().value);
}

}  // namespace app

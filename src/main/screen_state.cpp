/*
 * Routes every RootMessage to the page on top of the stack and draws that page. Key events go to
 * the top page's press when it has one. Other messages reach a page only when their variant index
 * matches its own, and a compile-time check makes the indexes line up. Pages with navigate push or
 * pop pages themselves; the others are popped on their back message unless they report busy.
 */
#include "main/screen_state.h"

#include <concepts>

#include "data_provider/sqlite.h"

namespace app {

namespace {

using Task = ui::Task<RootMessage>;

// The page interfaces. A page that opens or closes pages itself has `navigate`; the others name
// their back message with `is_back`, which the root handles by closing them.
template <class S>
concept NavigatedPage = requires(const S& s, const typename S::Message& m) {
    { s.navigate(m) } -> std::same_as<std::optional<Page>>;
};
template <class S>
concept KeyPressedPage = requires(S& s, const ui::KeyEvent& e) {
    { s.press(e) } -> std::same_as<Task>;
};
// A page that must not be closed while it works.
template <class S>
concept BusyPage = requires(const S& s) {
    { s.is_busy() } -> std::same_as<bool>;
};

template <std::size_t I = 0>
constexpr bool messages_pair_with_pages() {
    // The last slot pairs Back with ui::KeyEvent, the two entries that are not a page and its
    // message; every earlier index must hold S and exactly S::Message.
    if constexpr (I == std::variant_size_v<Page::Value> - 1) {
        return std::is_same_v<std::variant_alternative_t<I, Page::Value>, Back> &&
               std::is_same_v<std::variant_alternative_t<I, RootMessage::Value>, ui::KeyEvent>;
    } else {
        using S = std::variant_alternative_t<I, Page::Value>;
        return std::is_same_v<typename S::Message,
                              std::variant_alternative_t<I, RootMessage::Value>> &&
               messages_pair_with_pages<I + 1>();
    }
}
static_assert(messages_pair_with_pages());

}  // namespace

ScreenState ScreenState::boot() {
    return boot_from(data_provider::app_data_dir() / "data.db");
}

ScreenState ScreenState::boot_from(const std::filesystem::path& db_file) {
    AppHandle handle(load_app_state(db_file));

    ScreenState screen;
    // The stack starts with the main menu alone, on hiragana, holding the shared AppHandle.
    screen.pages.push_back(Page{selector::SelectorState{lang::KanaSet::hiragana(), handle, false}});
    return screen;
}

ui::Task<RootMessage> ScreenState::update(RootMessage msg) {
    Page& top = pages.back();

    // Key events skip index matching, because KeyEvent's slot pairs with Back. They go to whatever
    // page is on top, and pages without press ignore them.
    if (const auto* key = std::get_if<ui::KeyEvent>(&msg.value)) {
        return std::visit(
            [&](auto& state) -> Task {
                if constexpr (KeyPressedPage<std::decay_t<decltype(state)>>)
                    return state.press(*key);
                else
                    return {};
            },
            top.value);
    }

    // A message for a page that is no longer on top: normally a task that outlived its page.
    if (msg.value.index() != top.value.index()) return {};

    // Closing or opening pages ends the visit at once: `state` may be gone afterwards.
    return std::visit(
        [&](auto& state) -> Task {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, Back>) {
                return {};
            } else {
                // The index check above together with the static_assert ensures msg holds
                // S::Message here, so std::get cannot throw.
                const auto& m = std::get<typename S::Message>(msg.value);
                if constexpr (NavigatedPage<S>) {
                    std::optional<Page> next = state.navigate(m);
                    if (!next) {
                        // The selector is the one page that applies its messages through apply,
                        // which yields no task.
                        if constexpr (std::is_same_v<S, selector::SelectorState>) {
                            state.apply(m);
                            return {};
                        } else {
                            return state.update(m);
                        }
                    }
                    if (std::holds_alternative<Back>(next->value)) {
                        // Back on the bottom page is ignored, so navigate never empties the stack.
                        if (pages.size() > 1) pages.pop_back();
                    } else {
                        pages.push_back(std::move(*next));
                    }
                    return {};
                } else {
                    if (S::is_back(m)) {
                        if constexpr (BusyPage<S>) {
                            // A busy page gets its back message as an ordinary update instead of
                            // being closed.
                            if (state.is_busy()) return state.update(m);
                        }
                        pages.pop_back();
                        return {};
                    }
                    return state.update(m);
                }
            }
        },
        top.value);
}

ui::Element<RootMessage> ScreenState::view() const {
    return std::visit(
        [](const auto& state) -> ui::Element<RootMessage> {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, Back>) {
                // Back is never pushed onto the stack, but the visit must cover every alternative,
                // so it draws an empty column.
                return ui::column<RootMessage>();
            } else {
                // Mapping wraps each page message in RootMessage at the index that update checks.
                return state.view().template map<RootMessage>(
                    [](typename S::Message m) { return RootMessage{std::move(m)}; });
            }
        },
        pages.back().value);
}

}  // namespace app

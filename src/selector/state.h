#pragma once

#include <functional>
#include <optional>

#include "lang/kana_set.h"
#include "main/app_state.h"
#include "selector/message.h"
#include "ui/element.h"

namespace app {
struct Page;
}

namespace selector {

// The main menu: the kana chart with its row ticks, the drill switch and the way to every page.
struct SelectorState {
    using Message = SelectorMessage;
    lang::KanaSet kana;
    app::AppHandle app;
    bool writing_mode = false;

    ui::Element<SelectorMessage> view() const;
    static std::function<SelectorMessage(bool)> rows_selector(std::size_t row);
    // The page a message opens, if any; the menu itself is left unchanged.
    std::optional<app::Page> navigate(const SelectorMessage& msg) const;
    // The in-place changes for the messages that open nothing.
    void apply(const SelectorMessage& msg);
};

}  // namespace selector

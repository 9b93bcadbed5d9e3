#pragma once

#include <optional>

#include "main/app_state.h"
#include "dictionary_test/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct Page;
struct RootMessage;
}  // namespace app

namespace dictionary_test {

// Placeholder until the page is built: it only closes itself.
struct DictionaryQuizState {
    using Message = DictionaryQuizMessage;
    app::AppHandle app;

    static bool is_back(const DictionaryQuizMessage& msg) { return std::holds_alternative<Finish>(msg); }
    ui::Element<DictionaryQuizMessage> view() const;
    ui::Task<app::RootMessage> update(const DictionaryQuizMessage& msg);
};

}  // namespace dictionary_test

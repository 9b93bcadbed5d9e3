#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "randomizer/message.h"
#include "ui/element.h"
#include "ui/task.h"

namespace app {
struct RootMessage;
}

namespace randomizer {

// Puts the lines of a text into a random order.
struct RandomizerState {
    using Message = RandomizerMessage;
    std::vector<std::string> lines;
    std::string content;
    // Bumped whenever the page replaces the editor's content, so the editor starts afresh
    // (cursor and selection) even when the text happens to be the same.
    std::uint64_t content_version = 0;

    static bool is_back(const RandomizerMessage& msg) { return std::holds_alternative<Back>(msg); }
    ui::Element<RandomizerMessage> view() const;
    ui::Task<app::RootMessage> update(const RandomizerMessage& msg);
};

}  // namespace randomizer

#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "main/page.h"
#include "main/root_message.h"
#include "ui/element.h"
#include "ui/keyboard.h"
#include "ui/task.h"

namespace app {

// The root of the program: a stack of pages, the main menu at the bottom.
struct ScreenState {
    std::vector<Page> pages;

    // Opens (creating on first start) the database in the data folder and loads everything.
    // Throws data_provider::StorageError when that fails.
    static ScreenState boot();
    // The same on a given database file; what boot uses, and what tests use.
    static ScreenState boot_from(const std::filesystem::path& db_file);

    ui::Task<RootMessage> update(RootMessage msg);
    ui::Element<RootMessage> view() const;
    // Keyboard events that no widget consumed.
    static RootMessage subscription(const ui::KeyEvent& event) { return RootMessage{event}; }
};

}  // namespace app

#pragma once

#include <functional>

namespace app {

// Everything main does: boot on the data folder, the window, the font, the event loop.
// `on_first_frame` runs once, right after the window has been painted for the first time.
int launch(int argc, char** argv, std::function<void()> on_first_frame = {});

}  // namespace app

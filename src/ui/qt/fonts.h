#pragma once

#include <QString>

namespace ui::qt {

inline constexpr const char* kFontFamily = "Noto Sans JP";

// Registers the embedded face and makes it the default of every text. Returns false when the
// face could not be loaded.
bool install_application_font();

}  // namespace ui::qt

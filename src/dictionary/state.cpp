#include "dictionary/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace dictionary {

DictionaryState DictionaryState::create(app::AppHandle app) { return DictionaryState{std::move(app)}; }

std::optional<app::Page> DictionaryState::navigate(const DictionaryMessage& msg) const {
    if (std::holds_alternative<Back>(msg)) return app::Page{app::Back{}};
    return std::nullopt;
}

ui::Element<DictionaryMessage> DictionaryState::view() const {
    return ui::container(ui::column<DictionaryMessage>({ui::button<DictionaryMessage>("Назад", Back{})}))
        .padding(10);
}

ui::Task<app::RootMessage> DictionaryState::update(const DictionaryMessage&) { return {}; }

}  // namespace dictionary

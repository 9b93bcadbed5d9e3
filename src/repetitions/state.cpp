#include "repetitions/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace repetitions {

RepetitionsState RepetitionsState::create(app::AppHandle app) { return RepetitionsState{std::move(app)}; }

std::optional<app::Page> RepetitionsState::navigate(const RepetitionsMessage& msg) const {
    if (std::holds_alternative<Back>(msg)) return app::Page{app::Back{}};
    return std::nullopt;
}

ui::Element<RepetitionsMessage> RepetitionsState::view() const {
    return ui::container(ui::column<RepetitionsMessage>({ui::button<RepetitionsMessage>("Назад", Back{})}))
        .padding(10);
}

ui::Task<app::RootMessage> RepetitionsState::update(const RepetitionsMessage&) { return {}; }

}  // namespace repetitions

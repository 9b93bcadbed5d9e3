#include "repetition/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace repetition {

ui::Element<RepetitionMessage> RepetitionState::view() const {
    return ui::container(ui::column<RepetitionMessage>({ui::button<RepetitionMessage>("Назад", Back{})}))
        .padding(10);
}

ui::Task<app::RootMessage> RepetitionState::update(const RepetitionMessage&) { return {}; }

}  // namespace repetition

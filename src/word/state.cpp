#include "word/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace word {

ui::Element<WordMessage> WordState::view() const {
    return ui::container(ui::column<WordMessage>({ui::button<WordMessage>("Назад", Back{})}))
        .padding(10);
}

ui::Task<app::RootMessage> WordState::update(const WordMessage&) { return {}; }

}  // namespace word

#include "dictionary_test/state.h"

#include "main/page.h"
#include "main/root_message.h"

namespace dictionary_test {

ui::Element<DictionaryQuizMessage> DictionaryQuizState::view() const {
    return ui::container(ui::column<DictionaryQuizMessage>({ui::button<DictionaryQuizMessage>("Закончить", Finish{})}))
        .padding(10);
}

ui::Task<app::RootMessage> DictionaryQuizState::update(const DictionaryQuizMessage&) { return {}; }

}  // namespace dictionary_test

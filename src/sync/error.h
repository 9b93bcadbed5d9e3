#pragma once

#include <stdexcept>

namespace sync_page {

// A transfer that did not happen. what() is a short reason in Russian, shown to the learner after
// "Ошибка синхронизации: "; it never contains the key.
class SyncError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace sync_page

#include "lang/random.h"

namespace lang {

std::mt19937_64& random_engine() {
    // Workers draw too (weighted card choice runs on the UI thread, but tests may not), so each
    // thread has its own generator.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

}  // namespace lang

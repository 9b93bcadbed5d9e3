// Any text as a filter: compiling and evaluating it must end (within the limits) without a
// crash, a hang or undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> kNames = {"key", "value", "tags", "more", "group"};
    static const rhai::BorrowedEntry kMoreEntries[] = {{"context", " 猫が好きです "},
                                                       {"reading", "ねこ"}};
    static const rhai::BorrowedMap kMore = {kMoreEntries, 2};
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    // The limits stay on; a smaller operation budget keeps each run short under the sanitizers.
    static const rhai::Engine engine([] {
        rhai::Limits limits;
        limits.max_operations = 200'000;
        return limits;
    }());
    auto script = engine.compile(source, kNames);
    if (!script) return 0;
    rhai::Value scope[5] = {rhai::Value::view("猫"), rhai::Value::view("кошка"),
                            rhai::Value::view("jlpt, n5, animal"), rhai::Value::borrowed_map(&kMore),
                            rhai::Value::view("Слова")};
    rhai::EvalResult result = engine.eval(*script, scope);
    if (result.ok) {
        // The host renders results too: exercise the printers.
        std::string text;
        rhai::append_canonical(text, result.value);
        rhai::append_debug(text, result.value);
        rhai::append_display(text, result.value);
    }
    return 0;
}

#include "lang/text.h"

#include <ostream>

namespace lang {

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

namespace {

bool by_name(const Fields::Entry& a, const Fields::Entry& b) { return a.first < b.first; }

}  // namespace

Fields::Fields(std::vector<Entry> entries) {
    if (entries.empty()) return;
    // Stable, so that of repeated names the last one written stays last and is kept.
    std::stable_sort(entries.begin(), entries.end(), by_name);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept > 0 && entries[kept - 1].first == entries[i].first) {
            entries[kept - 1].second = std::move(entries[i].second);
        } else {
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
    }
    entries.resize(kept);
    list_ = std::make_shared<std::vector<Entry>>(std::move(entries));
}

Fields::Fields(std::initializer_list<std::pair<std::string_view, std::string_view>> entries)
    : Fields([&] {
          std::vector<Entry> list;
          list.reserve(entries.size());
          for (const auto& [name, value] : entries) list.emplace_back(name, value);
          return list;
      }()) {}

const Text* Fields::find(std::string_view name) const noexcept {
    // Words carry a handful of fields: a straight walk beats a search.
    for (const Entry& e : *this) {
        if (e.first == name) return &e.second;
    }
    return nullptr;
}

std::string_view Fields::get(std::string_view name) const noexcept {
    const Text* value = find(name);
    return value ? value->view() : std::string_view();
}

std::vector<Fields::Entry>& Fields::own() {
    if (!list_) {
        list_ = std::make_shared<std::vector<Entry>>();
    } else if (list_.use_count() > 1) {
        list_ = std::make_shared<std::vector<Entry>>(*list_);
    }
    return *list_;
}

void Fields::set(std::string_view name, std::string_view value) {
    std::vector<Entry>& list = own();
    auto at = std::lower_bound(list.begin(), list.end(), name,
                               [](const Entry& e, std::string_view n) { return e.first < n; });
    if (at != list.end() && at->first == name) {
        at->second = value;
    } else {
        list.emplace(at, name, value);
    }
}

bool Fields::erase(std::string_view name) {
    if (!contains(name)) return false;
    std::vector<Entry>& list = own();
    list.erase(std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.first == name; }));
    if (list.empty()) list_.reset();
    return true;
}

}  // namespace lang

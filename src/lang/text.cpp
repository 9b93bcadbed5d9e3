/*
 * Prints texts and builds, searches, changes and frees the shared entry block of Fields. Each
 * change copies the current entries into a fresh sorted vector, and replace() installs a new block
 * before dropping this copy's reference to the old one, so other copies sharing it are left as
 * they were.
 */
#include "lang/text.h"

#include <ostream>

namespace lang {

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

namespace {

bool by_name(const Fields::Entry& a, const Fields::Entry& b) { return a.first < b.first; }

}  // namespace

Fields::Fields(std::vector<Entry> entries) {
    // Stable, so that of repeated names the last one written stays last and is kept.
    std::stable_sort(entries.begin(), entries.end(), by_name);
    // Compacts in place: kept counts distinct names, and a repeat overwrites the last kept value.
    // For example, b=1, a=2, b=3 sorts to a=2, b=1, b=3 and ends as a=2, b=3.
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
    replace(std::move(entries));
}

Fields::Fields(std::initializer_list<std::pair<std::string_view, std::string_view>> entries)
    : Fields([&] {
          std::vector<Entry> list;
          list.reserve(entries.size());
          for (const auto& [name, value] : entries) list.emplace_back(name, value);
          return list;
      }()) {}

void Fields::replace(std::vector<Entry> sorted) {
    Block* fresh = nullptr;
    if (!sorted.empty()) {
        void* raw = ::operator new(sizeof(Block) + sorted.size() * sizeof(Entry));
        // Entries sit right after the header in one allocation; the reference count starts at one
        // for this owner.
        fresh = new (raw) Block{{1}, static_cast<std::uint32_t>(sorted.size())};
        // Moving texts cannot fail, so the block is never left half built.
        std::uninitialized_move(sorted.begin(), sorted.end(), fresh->entries());
    }
    // Built before the old block is released, so a failed allocation leaves this object as it was.
    release();
    block_ = fresh;
}

void Fields::release() noexcept {
    if (!block_) return;
    // Only the last holder destroys the entries and frees the block; acq_rel orders the other
    // holders' reads before that.
    if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::destroy_n(block_->entries(), block_->count);
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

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

void Fields::set(std::string_view name, std::string_view value) {
    std::vector<Entry> list(begin(), end());
    // lower_bound keeps the list in name order, which replace() requires.
    auto at = std::lower_bound(list.begin(), list.end(), name,
                               [](const Entry& e, std::string_view n) { return e.first < n; });
    if (at != list.end() && at->first == name) {
        at->second = value;
    } else {
        list.emplace(at, name, value);
    }
    replace(std::move(list));
}

bool Fields::erase(std::string_view name) {
    // Checked first, so erasing an absent name allocates nothing and keeps the shared block.
    if (!contains(name)) return false;
    std::vector<Entry> list;
    for (const Entry& e : *this)
        if (e.first != name) list.push_back(e);
    replace(std::move(list));
    return true;
}

}  // namespace lang

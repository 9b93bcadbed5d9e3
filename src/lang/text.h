#pragma once

// Texts of dictionary words. A dictionary of a hundred thousand words is copied whole when a
// filter selects every word, and a word's copy must then cost next to nothing: a short text is
// held inside the word, a longer one is shared and never changed, so a copy is a few stores and
// at most a reference count. Changing a word's text replaces it; it never alters a text that
// another copy holds.

#include <algorithm>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lang {

class Text {
  public:
    Text() noexcept { bytes_[kTag] = 0; }
    Text(std::string_view s) { assign(s); }  // NOLINT: a text is made from any string
    Text(const char* s) : Text(std::string_view(s)) {}
    Text(const std::string& s) : Text(std::string_view(s)) {}
    Text(const Text& o) noexcept {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        if (is_shared()) block()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Text(Text&& o) noexcept {
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        o.bytes_[kTag] = 0;
    }
    ~Text() { release(); }
    Text& operator=(const Text& o) noexcept {
        Text copy(o);
        swap(copy);
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        Text moved(std::move(o));
        swap(moved);
        return *this;
    }
    void swap(Text& o) noexcept {
        alignas(8) unsigned char tmp[sizeof bytes_];
        std::memcpy(tmp, bytes_, sizeof bytes_);
        std::memcpy(bytes_, o.bytes_, sizeof bytes_);
        std::memcpy(o.bytes_, tmp, sizeof bytes_);
    }

    const char* data() const noexcept {
        return is_shared() ? block()->chars() : reinterpret_cast<const char*>(bytes_);
    }
    std::size_t size() const noexcept {
        if (!is_shared()) return bytes_[kTag];
        std::size_t n;
        std::memcpy(&n, bytes_ + sizeof(Block*), sizeof n);
        return n;
    }
    bool empty() const noexcept { return size() == 0; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT: read as a string
    operator std::string() const { return str(); }                 // NOLINT: read as a string
    std::string str() const { return std::string(view()); }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
        return a.view() <=> b.view();
    }
    template <class T>
        requires(std::convertible_to<const T&, std::string_view> && !std::same_as<T, Text>)
    friend bool operator==(const Text& a, const T& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class T>
        requires(std::convertible_to<const T&, std::string_view> && !std::same_as<T, Text>)
    friend std::strong_ordering operator<=>(const Text& a, const T& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

  private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        char* chars() { return reinterpret_cast<char*>(this + 1); }
    };
    static constexpr std::size_t kTag = 23;  // inline length, or kShared
    static constexpr unsigned char kShared = 0xFF;
    static constexpr std::size_t kInline = kTag;

    bool is_shared() const noexcept { return bytes_[kTag] == kShared; }
    Block* block() const noexcept {
        Block* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void assign(std::string_view s) {
        if (s.size() <= kInline) {
            if (!s.empty()) std::memcpy(bytes_, s.data(), s.size());
            bytes_[kTag] = static_cast<unsigned char>(s.size());
            return;
        }
        void* raw = ::operator new(sizeof(Block) + s.size());
        Block* b = new (raw) Block{{1}};
        std::memcpy(b->chars(), s.data(), s.size());
        std::size_t n = s.size();
        std::memcpy(bytes_, &b, sizeof b);
        std::memcpy(bytes_ + sizeof b, &n, sizeof n);
        bytes_[kTag] = kShared;
    }
    void release() noexcept {
        if (!is_shared()) return;
        Block* b = block();
        if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            b->~Block();
            ::operator delete(b);
        }
    }

    alignas(8) unsigned char bytes_[24];
};

static_assert(sizeof(Text) == 24);

std::ostream& operator<<(std::ostream& out, const Text& text);

// Named texts kept in the order of their names (as bytes), each name once: the additional fields
// of a word. The list lives in one block after a small header; copies share the block, and a
// change gives this copy a new block of its own.
class Fields {
  public:
    using Entry = std::pair<Text, Text>;

    Fields() noexcept = default;
    // When a name repeats, its last value counts, as in a JSON object.
    Fields(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);
    explicit Fields(std::vector<Entry> entries);
    // From any map-like range of name and text pairs.
    template <class Range>
        requires requires(const Range& r) {
            std::string_view(r.begin()->first);
            std::string_view(r.begin()->second);
        }
    explicit Fields(const Range& range) : Fields(std::vector<Entry>(range.begin(), range.end())) {}
    Fields(const Fields& o) noexcept : block_(o.block_) {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Fields(Fields&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    Fields& operator=(const Fields& o) noexcept {
        Fields copy(o);
        std::swap(block_, copy.block_);
        return *this;
    }
    Fields& operator=(Fields&& o) noexcept {
        Fields moved(std::move(o));
        std::swap(block_, moved.block_);
        return *this;
    }
    ~Fields() { release(); }

    // Where the entries are, without reading the block: usable to fetch it ahead.
    const Entry* begin() const noexcept { return block_ ? block_->entries() : nullptr; }
    const Entry* end() const noexcept { return block_ ? block_->entries() + block_->count : nullptr; }
    std::size_t size() const noexcept { return block_ ? block_->count : 0; }
    bool empty() const noexcept { return block_ == nullptr; }

    // The value of a name, or null.
    const Text* find(std::string_view name) const noexcept;
    bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
    // The value, or the empty text when the name is absent.
    std::string_view get(std::string_view name) const noexcept;

    void set(std::string_view name, std::string_view value);
    // Whether the name was there.
    bool erase(std::string_view name);

    friend bool operator==(const Fields& a, const Fields& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t count;
        Entry* entries() noexcept { return reinterpret_cast<Entry*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(Entry) == 0);

    // Takes a list already in name order with each name once; an empty list needs no block.
    void replace(std::vector<Entry> sorted);
    void release() noexcept;

    Block* block_ = nullptr;  // null when empty
};

}  // namespace lang

template <>
struct std::hash<lang::Text> {
    std::size_t operator()(const lang::Text& t) const noexcept {
        return std::hash<std::string_view>{}(t.view());
    }
};

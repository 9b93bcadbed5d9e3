#pragma once

// Queries over element trees, so page flows are tested without a window: find a control by what
// the learner sees, then press it or type into it.

#include <functional>
#include <string>
#include <vector>

#include "ui/element.h"

namespace testing_support {

// Visits every element, the rows of lazy lists included.
template <class Msg, class F>
void walk(const ui::Element<Msg>& e, F&& f) {
    f(e);
    for (const auto& c : e.children) walk(c, f);
    if (e.kind == ui::Kind::LazyList && e.row)
        for (std::size_t i = 0; i < e.props.count; ++i) walk(e.row(i), f);
}

template <class Msg>
std::vector<ui::Element<Msg>> find_all(const ui::Element<Msg>& root,
                                       const std::function<bool(const ui::Element<Msg>&)>& pred) {
    std::vector<ui::Element<Msg>> out;
    walk(root, [&](const ui::Element<Msg>& e) {
        if (pred(e)) out.push_back(e);
    });
    return out;
}

template <class Msg>
std::vector<ui::Element<Msg>> find_kind(const ui::Element<Msg>& root, ui::Kind kind) {
    return find_all<Msg>(root, [kind](const ui::Element<Msg>& e) { return e.kind == kind; });
}

// The button with this label; fails the test when there is none.
template <class Msg>
ui::Element<Msg> find_button(const ui::Element<Msg>& root, const std::string& label);

template <class Msg>
bool has_button(const ui::Element<Msg>& root, const std::string& label) {
    return !find_all<Msg>(root, [&](const ui::Element<Msg>& e) {
                return e.kind == ui::Kind::Button && e.props.text == label;
            }).empty();
}

// The text input (or editor) with this placeholder.
template <class Msg>
ui::Element<Msg> find_input(const ui::Element<Msg>& root, const std::string& placeholder);

template <class Msg>
bool has_text(const ui::Element<Msg>& root, const std::string& text) {
    return !find_all<Msg>(root, [&](const ui::Element<Msg>& e) {
                return e.kind == ui::Kind::Text && e.props.text == text;
            }).empty();
}

template <class Msg>
std::vector<std::string> texts(const ui::Element<Msg>& root) {
    std::vector<std::string> out;
    walk(root, [&](const ui::Element<Msg>& e) {
        if (e.kind == ui::Kind::Text) out.push_back(e.props.text);
    });
    return out;
}

}  // namespace testing_support

#include "support/view_query_impl.h"

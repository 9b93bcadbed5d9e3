/*
 * Finds the first button with a given label or the first text input or editor with a given
 * placeholder, searching in walk order. Both throw std::runtime_error when nothing matches, which
 * gtest reports as a failure of the test that called them.
 */
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>

namespace testing_support {

template <class Msg>
ui::Element<Msg> find_button(const ui::Element<Msg>& root, const std::string& label) {
    auto found = find_all<Msg>(root, [&](const ui::Element<Msg>& e) {
        return e.kind == ui::Kind::Button && e.props.text == label;
    });
    if (found.empty()) throw std::runtime_error("no button \"" + label + "\" on the page");
    // The first match in pre-order, parents before children, with a lazy list's rows after its
    // direct children.
    return found.front();
}

template <class Msg>
ui::Element<Msg> find_input(const ui::Element<Msg>& root, const std::string& placeholder) {
    auto found = find_all<Msg>(root, [&](const ui::Element<Msg>& e) {
        return (e.kind == ui::Kind::TextInput || e.kind == ui::Kind::TextEditor) &&
               e.props.placeholder == placeholder;
    });
    if (found.empty()) throw std::runtime_error("no input \"" + placeholder + "\" on the page");
    return found.front();
}

}  // namespace testing_support

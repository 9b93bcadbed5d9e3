#pragma once

// A toolkit-free description of what a page shows. Pages build a fresh tree on every render; the
// Qt layer reconciles it onto the widgets it already has.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/theme.h"

namespace ui {

enum class Kind : std::uint8_t {
    Column,
    Row,
    Container,
    Scrollable,
    Text,
    Button,
    TextInput,
    TextEditor,
    Checkbox,
    Toggler,
    Radio,
    Rule,
    ProgressBar,
    Space,
    Square,
    LazyList,
};

enum class Align : std::uint8_t { Start, Center, End };

enum class ButtonStyle : std::uint8_t { Default, Text, Destructive, PrimaryText, Plain };

// Shrink to content, take all free space, or a fixed number of logical pixels.
struct Length {
    enum class Mode : std::uint8_t { Shrink, Fill, Fixed } mode = Mode::Shrink;
    float pixels = 0;

    static Length shrink() { return {}; }
    static Length fill() { return {Mode::Fill, 0}; }
    static Length fixed(float px) { return {Mode::Fixed, px}; }
    bool operator==(const Length&) const = default;
};

struct Padding {
    float top = 0, right = 0, bottom = 0, left = 0;
    static Padding all(float p) { return {p, p, p, p}; }
    bool operator==(const Padding&) const = default;
};

// Everything but the callbacks and the children: the renderer compares these to decide which
// setters to run.
struct Props {
    std::string key;  // optional identity beyond position and kind
    float spacing = 0;
    Padding padding;
    Length width;
    Length height;
    Align align_x = Align::Start;
    Align align_y = Align::Start;

    std::string text;  // label, text, input value, editor content
    std::string placeholder;
    float size = 0;  // text size; 0 = the default
    std::optional<Color> color;
    ButtonStyle style = ButtonStyle::Default;
    bool checked = false;
    bool horizontal = false;  // Scrollable direction
    bool bordered = false;    // Container
    float value = 0;          // ProgressBar
    float max = 1;            // ProgressBar
    std::uint64_t reset = 0;  // TextEditor: a new number makes the editor take `text` afresh
    std::size_t count = 0;    // LazyList: number of rows
    float row_height = 0;     // LazyList: height of one row
    bool autofocus = false;   // take the keyboard focus when the widget appears
    bool operator==(const Props&) const = default;
};

template <class Msg>
struct Element {
    Kind kind = Kind::Space;
    Props props;
    std::vector<Element> children;

    std::function<Msg()> on_press;                  // Button
    std::function<Msg(const std::string&)> on_input;  // TextInput, TextEditor
    std::function<Msg()> on_submit;                 // TextInput: Enter
    std::function<Msg(bool)> on_toggle;             // Checkbox, Toggler, Radio
    std::function<Element(std::size_t)> row;        // LazyList: builds row i on demand

    // Fluent setters, so a page reads like its layout.
    Element&& spacing(float s) && { props.spacing = s; return std::move(*this); }
    Element&& padding(float p) && { props.padding = Padding::all(p); return std::move(*this); }
    Element&& padding(Padding p) && { props.padding = p; return std::move(*this); }
    Element&& width(Length l) && { props.width = l; return std::move(*this); }
    Element&& width(float px) && { props.width = Length::fixed(px); return std::move(*this); }
    Element&& height(Length l) && { props.height = l; return std::move(*this); }
    Element&& height(float px) && { props.height = Length::fixed(px); return std::move(*this); }
    Element&& align_x(Align a) && { props.align_x = a; return std::move(*this); }
    Element&& align_y(Align a) && { props.align_y = a; return std::move(*this); }
    Element&& center_x() && { props.align_x = Align::Center; return std::move(*this); }
    Element&& center_y() && { props.align_y = Align::Center; return std::move(*this); }
    Element&& center() && {
        props.align_x = Align::Center;
        props.align_y = Align::Center;
        return std::move(*this);
    }
    Element&& size(float s) && { props.size = s; return std::move(*this); }
    Element&& color(Color c) && { props.color = c; return std::move(*this); }
    Element&& style(ButtonStyle s) && { props.style = s; return std::move(*this); }
    Element&& key(std::string k) && { props.key = std::move(k); return std::move(*this); }
    Element&& placeholder(std::string p) && {
        props.placeholder = std::move(p);
        return std::move(*this);
    }
    Element&& autofocus() && { props.autofocus = true; return std::move(*this); }
    Element&& bordered() && { props.bordered = true; return std::move(*this); }
    Element&& horizontal() && { props.horizontal = true; return std::move(*this); }
    Element&& on_submit_msg(Msg m) && {
        on_submit = [m = std::move(m)] { return m; };
        return std::move(*this);
    }
    Element&& push(Element child) && {
        children.push_back(std::move(child));
        return std::move(*this);
    }
    void add(Element child) { children.push_back(std::move(child)); }

    // Lifts a page's element into a tree of another message type.
    template <class To, class F>
    Element<To> map(F f) && {
        Element<To> out;
        out.kind = kind;
        out.props = std::move(props);
        out.children.reserve(children.size());
        for (auto& c : children) out.children.push_back(std::move(c).template map<To>(f));
        if (on_press) out.on_press = [g = std::move(on_press), f] { return f(g()); };
        if (on_input)
            out.on_input = [g = std::move(on_input), f](const std::string& s) { return f(g(s)); };
        if (on_submit) out.on_submit = [g = std::move(on_submit), f] { return f(g()); };
        if (on_toggle) out.on_toggle = [g = std::move(on_toggle), f](bool b) { return f(g(b)); };
        if (row)
            out.row = [g = std::move(row), f](std::size_t i) {
                return g(i).template map<To>(f);
            };
        return out;
    }
};

// ---- builders ----

template <class Msg>
Element<Msg> column(std::vector<Element<Msg>> children = {}) {
    Element<Msg> e;
    e.kind = Kind::Column;
    e.children = std::move(children);
    return e;
}

template <class Msg>
Element<Msg> row(std::vector<Element<Msg>> children = {}) {
    Element<Msg> e;
    e.kind = Kind::Row;
    e.children = std::move(children);
    return e;
}

template <class Msg>
Element<Msg> container(Element<Msg> child) {
    Element<Msg> e;
    e.kind = Kind::Container;
    e.children.push_back(std::move(child));
    return e;
}

template <class Msg>
Element<Msg> scrollable(Element<Msg> child) {
    Element<Msg> e;
    e.kind = Kind::Scrollable;
    e.children.push_back(std::move(child));
    return e;
}

template <class Msg>
Element<Msg> text(std::string t) {
    Element<Msg> e;
    e.kind = Kind::Text;
    e.props.text = std::move(t);
    return e;
}

template <class Msg>
Element<Msg> button(std::string label, std::optional<Msg> msg) {
    Element<Msg> e;
    e.kind = Kind::Button;
    e.props.text = std::move(label);
    if (msg) e.on_press = [m = std::move(*msg)] { return m; };
    return e;
}

template <class Msg>
Element<Msg> text_input(std::string placeholder, std::string value,
                        std::function<Msg(const std::string&)> on_input) {
    Element<Msg> e;
    e.kind = Kind::TextInput;
    e.props.placeholder = std::move(placeholder);
    e.props.text = std::move(value);
    e.on_input = std::move(on_input);
    return e;
}

template <class Msg>
Element<Msg> text_editor(std::string value, std::uint64_t reset,
                         std::function<Msg(const std::string&)> on_input) {
    Element<Msg> e;
    e.kind = Kind::TextEditor;
    e.props.text = std::move(value);
    e.props.reset = reset;
    e.on_input = std::move(on_input);
    return e;
}

template <class Msg>
Element<Msg> checkbox(std::string label, bool checked, std::function<Msg(bool)> on_toggle) {
    Element<Msg> e;
    e.kind = Kind::Checkbox;
    e.props.text = std::move(label);
    e.props.checked = checked;
    e.on_toggle = std::move(on_toggle);
    return e;
}

template <class Msg>
Element<Msg> toggler(std::string label, bool on, std::function<Msg(bool)> on_toggle) {
    Element<Msg> e = checkbox<Msg>(std::move(label), on, std::move(on_toggle));
    e.kind = Kind::Toggler;
    return e;
}

template <class Msg>
Element<Msg> radio(std::string label, bool selected, Msg msg) {
    Element<Msg> e;
    e.kind = Kind::Radio;
    e.props.text = std::move(label);
    e.props.checked = selected;
    e.on_toggle = [m = std::move(msg)](bool) { return m; };
    return e;
}

template <class Msg>
Element<Msg> rule() {
    Element<Msg> e;
    e.kind = Kind::Rule;
    e.props.width = Length::fill();  // a line across its column
    return e;
}

template <class Msg>
Element<Msg> progress_bar(float value, float max) {
    Element<Msg> e;
    e.kind = Kind::ProgressBar;
    e.props.value = value;
    e.props.max = max;
    return e;
}

// A fixed space, or one that takes the free room of its row or column.
template <class Msg>
Element<Msg> space(Length width = Length::fill(), Length height = Length::shrink()) {
    Element<Msg> e;
    e.kind = Kind::Space;
    e.props.width = width;
    e.props.height = height;
    return e;
}

template <class Msg>
Element<Msg> square(float side, Color c) {
    Element<Msg> e;
    e.kind = Kind::Square;
    e.props.width = Length::fixed(side);
    e.props.height = Length::fixed(side);
    e.props.color = c;
    return e;
}

// A long vertical list of rows of one height whose widgets exist only near the viewport.
template <class Msg>
Element<Msg> lazy_list(std::size_t count, float row_height,
                       std::function<Element<Msg>(std::size_t)> build_row) {
    Element<Msg> e;
    e.kind = Kind::LazyList;
    e.props.count = count;
    e.props.row_height = row_height;
    e.row = std::move(build_row);
    return e;
}

}  // namespace ui

#pragma once

// The widget side of the renderer that does not depend on the message type: creating a widget
// for a kind and bringing its properties up to date.

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/element.h"

namespace ui::qt {

QString to_qstring(const std::string& s);
std::string to_std(const QString& s);

// The text size every text gets unless it asks for another.
inline constexpr int kDefaultTextSize = 16;

QWidget* create_widget(Kind kind, QWidget* parent);

// Runs only the setters whose values differ from `old`, with signals blocked, so that a
// programmatic change never echoes back as a message. `first` applies everything.
void apply_props(Kind kind, QWidget* w, const Props& props, const Props& old, bool first);

// The box layout of a Column, Row or Container, or of a Scrollable's content.
QBoxLayout* box_layout(Kind kind, QWidget* w);

// The widget into which a Scrollable's child goes.
QWidget* scroll_content(QWidget* w);

// Where in a layout a child sits, from its own props and the parent's alignment.
void place_child(Kind parent_kind, const Props& parent, QBoxLayout* layout, int index,
                 QWidget* child, const Props& child_props);

// A line edit that knows whether an input method is composing, so that the renderer never
// writes into it mid-composition (Japanese and Russian are typed through one).
class LineEdit : public QLineEdit {
public:
    explicit LineEdit(QWidget* parent) : QLineEdit(parent) {}
    bool composing() const { return composing_; }

protected:
    void inputMethodEvent(QInputMethodEvent* e) override;

private:
    bool composing_ = false;
};

// A long list whose rows exist as widgets only in and near the viewport. It owns no logic: it
// reports scrolling and resizing so that the renderer draws the visible rows again.
class LazyListArea : public QAbstractScrollArea {
public:
    explicit LazyListArea(QWidget* parent);

    void set_geometry_model(std::size_t count, int row_height);
    std::size_t count() const { return count_; }
    int row_height() const { return row_height_; }
    // First and one-past-last row worth having widgets for, with a margin around the viewport.
    std::pair<std::size_t, std::size_t> wanted_rows() const;
    int row_y(std::size_t index) const;

    std::function<void()> on_viewport_changed;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    // The viewport narrows when the scroll bar appears; rows must follow its width.
    bool viewportEvent(QEvent* e) override;

private:
    void update_scrollbar();
    std::size_t count_ = 0;
    int row_height_ = 1;
};

}  // namespace ui::qt

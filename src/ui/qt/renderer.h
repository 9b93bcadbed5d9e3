/*
 * Keeps a tree of Node records alongside the widgets. render promotes fill sizes bottom-up and
 * replaces the root widget only when its kind or key changes. reconcile then walks node and
 * element together: it applies changed props, refills the callbacks and matches children, creating
 * and destroying widgets as needed. Signals are connected once per widget and reach the current
 * messages through each node's shared Callbacks. Lazy lists position their visible rows by hand
 * and request another render when their viewport changes.
 */
#pragma once

// Reconciles element trees onto widgets. Identity is position plus kind plus the optional key:
// the same identity keeps its widget and only changed properties are set, so focus, cursor and
// scroll positions survive every render.

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/qt/widgets.h"

namespace ui::qt {

template <class Msg>
class Renderer {
public:
    using Dispatch = std::function<void(Msg)>;

    // `host` gets the root widget; `dispatch` receives every message a widget sends;
    // `request_render` asks for a new render (a lazy list scrolled and needs other rows).
    Renderer(QWidget* host, Dispatch dispatch, std::function<void()> request_render)
        : host_(host), dispatch_(std::move(dispatch)), request_render_(std::move(request_render)) {
        layout_ = new QVBoxLayout(host_);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
    }

    void render(Element<Msg> root) {
        propagate_fill(root);
        // A new root kind or key builds a new root widget. create makes only that widget; its
        // children are built by the reconcile call below, and the old root's children go with it
        // when it is deleted.
        if (!root_ || !same_identity(*root_, root)) {
            auto node = create(root, host_);
            if (root_) {
                layout_->removeWidget(root_->widget);
                root_->widget->deleteLater();
            }
            layout_->addWidget(node->widget);
            root_ = std::move(node);
        }
        // A page that does not fill the window sits at its top left corner.
        Qt::Alignment align;
        // An empty alignment lets the layout stretch the widget. Example: width Fill with height
        // Shrink gives AlignTop alone, so the page spans the window's width and hugs its top.
        if (root.props.width.mode != Length::Mode::Fill) align |= Qt::AlignLeft;
        if (root.props.height.mode != Length::Mode::Fill) align |= Qt::AlignTop;
        layout_->setAlignment(root_->widget, align);
        reconcile(*root_, std::move(root));
    }

    QWidget* root_widget() const { return root_ ? root_->widget : nullptr; }

private:
    struct Callbacks {
        std::function<Msg()> on_press;
        std::function<Msg(const std::string&)> on_input;
        std::function<Msg()> on_submit;
        std::function<Msg(bool)> on_toggle;
    };

    struct Node;
    struct LazyRow {
        // The row's key, or its index as a decimal string when it has none.
        std::string id;
        std::size_t index = 0;
        std::unique_ptr<Node> node;
    };

    struct Node {
        Kind kind = Kind::Space;
        Props props;
        QWidget* widget = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        // Shared with the signal lambdas made in connect_signals. reconcile refills it on every
        // render, so the one connection made at creation always calls the latest render's
        // functions.
        std::shared_ptr<Callbacks> callbacks = std::make_shared<Callbacks>();
        std::vector<LazyRow> rows;  // LazyList only
    };

    static bool same_identity(const Node& n, const Element<Msg>& e) {
        return n.kind == e.kind && n.props.key == e.props.key;
    }

    // A column, row or container whose child fills a direction fills it too, as the child
    // cannot take room its parent does not have.
    static void propagate_fill(Element<Msg>& e) {
        // Children go first, so a fill climbs several levels in one pass. Only a Shrink parent is
        // promoted, never a Fixed one, and a Scrollable takes a fill width but never a fill
        // height. Example: the sync page's outer column is Fill, so the Shrink container around it
        // becomes Fill too.
        for (auto& c : e.children) propagate_fill(c);
        if (e.kind != Kind::Column && e.kind != Kind::Row && e.kind != Kind::Container &&
            e.kind != Kind::Scrollable)
            return;
        for (const auto& c : e.children) {
            if (c.props.width.mode == Length::Mode::Fill &&
                e.props.width.mode == Length::Mode::Shrink)
                e.props.width = Length::fill();
            if (c.props.height.mode == Length::Mode::Fill &&
                e.props.height.mode == Length::Mode::Shrink && e.kind != Kind::Scrollable)
                e.props.height = Length::fill();
        }
    }

    std::unique_ptr<Node> create(const Element<Msg>& e, QWidget* parent) {
        auto node = std::make_unique<Node>();
        node->kind = e.kind;
        node->widget = create_widget(e.kind, parent);
        connect_signals(*node);
        // fresh serves as both the wanted and the previous props, with the last argument true on
        // this path only; reconcile passes false.
        Props fresh = e.props;
        apply_props(e.kind, node->widget, fresh, fresh, true);
        node->props = std::move(fresh);
        if (e.props.autofocus) {
            // Deferred: the widget is not in its window yet.
            QPointer<QWidget> target(node->widget);
            QTimer::singleShot(0, node->widget, [target] {
                if (target) target->setFocus(Qt::OtherFocusReason);
            });
        }
        if (e.kind == Kind::LazyList) {
            auto* area = static_cast<LazyListArea*>(node->widget);
            // Scrolling then asks for a render, whose reconcile_lazy builds the rows that came
            // into view.
            area->on_viewport_changed = [this] { request_render_(); };
        }
        return node;
    }

    void connect_signals(Node& node) {
        auto cb = node.callbacks;
        QWidget* w = node.widget;
        switch (node.kind) {
            case Kind::Button:
                QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, w,
                                 [this, cb] {
                                     if (cb->on_press) dispatch_(cb->on_press());
                                 });
                break;
            case Kind::Checkbox:
            case Kind::Toggler:
            case Kind::Radio:
                // clicked carries the new checked state, which on_toggle turns into a message; a
                // radio's handler ignores it.
                QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, w,
                                 [this, cb](bool checked) {
                                     if (cb->on_toggle) dispatch_(cb->on_toggle(checked));
                                 });
                break;
            case Kind::TextInput: {
                auto* edit = static_cast<QLineEdit*>(w);
                // textEdited fires only for the user's edits, not for setText, so applying the
                // model's value sends no message back.
                QObject::connect(edit, &QLineEdit::textEdited, w, [this, cb](const QString& t) {
                    if (cb->on_input) dispatch_(cb->on_input(to_std(t)));
                });
                QObject::connect(edit, &QLineEdit::returnPressed, w, [this, cb] {
                    if (cb->on_submit) dispatch_(cb->on_submit());
                });
                break;
            }
            case Kind::TextEditor: {
                auto* edit = static_cast<QPlainTextEdit*>(w);
                // Programmatic changes run with signals blocked, so this is the learner's edit.
                QObject::connect(edit, &QPlainTextEdit::textChanged, w, [this, cb, edit] {
                    if (cb->on_input) dispatch_(cb->on_input(to_std(edit->toPlainText())));
                });
                break;
            }
            default:
                break;
        }
    }

    // `e` has been through propagate_fill (the whole tree at once, bottom-up).
    void reconcile(Node& node, Element<Msg> e) {
        // Changed props are applied against the old ones. When this node's size or alignment
        // changed, every child's placement in it is redone, since place_child is given the
        // parent's props.
        if (node.props != e.props) {
            bool placement_changed = node.props.width != e.props.width ||
                                     node.props.height != e.props.height ||
                                     node.props.align_x != e.props.align_x ||
                                     node.props.align_y != e.props.align_y;
            apply_props(node.kind, node.widget, e.props, node.props, false);
            node.props = e.props;
            if (placement_changed) replace_all_children_placement(node);
        } else if (node.kind == Kind::TextInput || node.kind == Kind::TextEditor ||
                   node.kind == Kind::Checkbox || node.kind == Kind::Toggler ||
                   node.kind == Kind::Radio) {
            // The learner may have changed the widget since the last render (a refused edit or
            // tick); the model's value wins.
            apply_props(node.kind, node.widget, e.props, node.props, false);
        }
        *node.callbacks = Callbacks{std::move(e.on_press), std::move(e.on_input),
                                    std::move(e.on_submit), std::move(e.on_toggle)};

        // A lazy list has no box layout; its rows are built from e.row and positioned by hand.
        if (node.kind == Kind::LazyList) {
            reconcile_lazy(node, e);
            return;
        }
        QBoxLayout* layout = box_layout(node.kind, node.widget);
        if (!layout) return;
        QWidget* parent = node.kind == Kind::Scrollable ? scroll_content(node.widget) : node.widget;

        reconcile_children(node, layout, parent, e.children);
    }

    // Position decides identity, with two refinements: a keyed child finds its old node
    // wherever it was, and children inserted before the focused widget do not replace it.
    void reconcile_children(Node& node, QBoxLayout* layout, QWidget* parent,
                            std::vector<Element<Msg>>& wanted) {
        // old is emptied into a local list. used marks entries already matched or destroyed, and
        // cursor walks the old list for unkeyed children.
        std::vector<std::unique_ptr<Node>> old = std::move(node.children);
        std::vector<bool> used(old.size(), false);
        std::vector<std::unique_ptr<Node>> fresh_children;
        fresh_children.reserve(wanted.size());
        std::size_t cursor = 0;

        for (std::size_t i = 0; i < wanted.size(); ++i) {
            Element<Msg>& child = wanted[i];
            std::optional<std::size_t> match;
            // A keyed child takes the first unused old node with the same kind and key, wherever
            // that node stood.
            if (!child.props.key.empty()) {
                for (std::size_t k = 0; k < old.size() && !match; ++k)
                    if (!used[k] && same_identity(*old[k], child)) match = k;
            } else {
                while (cursor < old.size() && used[cursor]) ++cursor;
                // Example: old [Text, focused Input] against wanted [Button, Text, Input]. Button
                // destroys the Text and is created afresh. Text keeps the Input aside because an
                // Input comes later, and is created. Input then matches it, keeping focus and
                // cursor.
                if (cursor < old.size()) {
                    // The matched cursor entry is marked used below, so the next unkeyed child
                    // skips it.
                    if (same_identity(*old[cursor], child)) {
                        match = cursor;
                    } else if (!(holds_focus(*old[cursor]) &&
                                 later_match(*old[cursor], wanted, i + 1))) {
                        // Replaced: this position now holds something else.
                        used[cursor] = true;
                        destroy(layout, *old[cursor]);
                        old[cursor].reset();
                        ++cursor;
                    }
                }
            }
            if (match) {
                used[*match] = true;
                Props before = old[*match]->props;
                reconcile(*old[*match], std::move(child));
                fresh_children.push_back(std::move(old[*match]));
                Node& n = *fresh_children.back();
                // A matched widget found at another layout index is taken out and re-inserted at
                // i. One whose own width or height changed is placed again, since its placement is
                // computed from them.
                bool moved = layout->indexOf(n.widget) != static_cast<int>(i);
                if (moved) layout->removeWidget(n.widget);
                if (moved || before.width != n.props.width || before.height != n.props.height)
                    place_child(node.kind, node.props, layout, static_cast<int>(i), n.widget,
                                n.props);
            } else {
                // The new widget is placed before reconcile fills its children and callbacks.
                auto created = create(child, parent);
                place_child(node.kind, node.props, layout, static_cast<int>(i), created->widget,
                            created->props);
                reconcile(*created, std::move(child));
                fresh_children.push_back(std::move(created));
            }
        }
        for (std::size_t k = 0; k < old.size(); ++k)
            if (!used[k] && old[k]) destroy(layout, *old[k]);
        node.children = std::move(fresh_children);
    }

    // Only unkeyed later children count, since keyed ones are matched by key and never by
    // position.
    static bool later_match(const Node& n, const std::vector<Element<Msg>>& wanted,
                            std::size_t from) {
        for (std::size_t m = from; m < wanted.size(); ++m)
            if (wanted[m].props.key.empty() && same_identity(n, wanted[m])) return true;
        return false;
    }

    void replace_all_children_placement(Node& node) {
        QBoxLayout* layout = box_layout(node.kind, node.widget);
        if (!layout) return;
        for (std::size_t i = 0; i < node.children.size(); ++i)
            place_child(node.kind, node.props, layout, static_cast<int>(i),
                        node.children[i]->widget, node.children[i]->props);
    }

    static void destroy(QBoxLayout* layout, Node& node) {
        if (layout) layout->removeWidget(node.widget);
        // Hidden now so it leaves the screen at once. deleteLater defers deletion to the event
        // loop, so a widget whose own signal started this render is not deleted while it is still
        // emitting.
        node.widget->hide();
        node.widget->deleteLater();
    }

    static bool holds_focus(const Node& node) {
        QWidget* focus = QApplication::focusWidget();
        // True when the node's widget, or any widget inside it, has the application's keyboard
        // focus.
        return focus && (focus == node.widget || node.widget->isAncestorOf(focus));
    }

    void reconcile_lazy(Node& node, Element<Msg>& e) {
        auto* area = static_cast<LazyListArea*>(node.widget);
        // row_height is cut to whole pixels: 28.7 becomes 28.
        area->set_geometry_model(e.props.count, static_cast<int>(e.props.row_height));
        auto [first, last] = area->wanted_rows();

        std::vector<std::pair<std::size_t, Element<Msg>>> wanted;
        wanted.reserve(last - first);
        for (std::size_t i = first; i < last; ++i) {
            wanted.emplace_back(i, e.row(i));
            // Rows are built here, after render's propagate_fill pass, so each one needs its own
            // pass.
            propagate_fill(wanted.back().second);
        }
        auto id_of = [](std::size_t i, const Element<Msg>& el) {
            return el.props.key.empty() ? std::to_string(i) : el.props.key;
        };

        std::vector<LazyRow> kept;
        std::vector<LazyRow> spare;
        std::vector<bool> matched(wanted.size(), false);
        // Each existing row is matched by id to a wanted row and moved to its new index. An
        // unmatched row is kept if it is focused and still within count; otherwise it is set aside
        // as spare.
        for (auto& r : node.rows) {
            bool found = false;
            for (std::size_t k = 0; k < wanted.size() && !found; ++k) {
                if (!matched[k] && id_of(wanted[k].first, wanted[k].second) == r.id) {
                    matched[k] = true;
                    found = true;
                    r.index = wanted[k].first;
                    reconcile_row(*area, r, std::move(wanted[k].second));
                    kept.push_back(std::move(r));
                }
            }
            if (found) continue;
            if (holds_focus(*r.node) && r.index < e.props.count) {
                // The row being typed in keeps its widget while it is scrolled out of view.
                area->viewport()->update();
                kept.push_back(std::move(r));
            } else {
                spare.push_back(std::move(r));
            }
        }
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            if (matched[k]) continue;
            LazyRow r;
            r.id = id_of(wanted[k].first, wanted[k].second);
            r.index = wanted[k].first;
            // A spare node is reused only when its kind and key fit. Example: rows held 10 to 19
            // in order and the view moves down by three. Rows 13 to 19 match by id, 10 to 12
            // become spare, and 20, 21 and 22 take the nodes of 12, 11 and 10, the last spare
            // going first.
            if (!spare.empty() && same_identity(*spare.back().node, wanted[k].second)) {
                r.node = std::move(spare.back().node);
                spare.pop_back();
            } else {
                r.node = create(wanted[k].second, area->viewport());
            }
            reconcile_row(*area, r, std::move(wanted[k].second));
            r.node->widget->show();
            kept.push_back(std::move(r));
        }
        for (auto& r : spare) destroy(nullptr, *r.node);
        node.rows = std::move(kept);
    }

    void reconcile_row(LazyListArea& area, LazyRow& r, Element<Msg> el) {
        if (!same_identity(*r.node, el)) {
            destroy(nullptr, *r.node);
            r.node = create(el, area.viewport());
            r.node->widget->show();
        }
        reconcile(*r.node, std::move(el));
        // Rows have no layout: each spans the viewport's width, at the height and y the area
        // computes from its index.
        r.node->widget->setGeometry(0, area.row_y(r.index), area.viewport()->width(),
                                    area.row_height());
    }

    QWidget* host_;
    QVBoxLayout* layout_ = nullptr;
    Dispatch dispatch_;
    std::function<void()> request_render_;
    std::unique_ptr<Node> root_;
};

}  // namespace ui::qt

/*
 * Maps abstract widget kinds and their Props onto Qt widgets. create_widget builds a bare widget
 * for a Kind, and apply_props then pushes Props onto it: with first set it applies everything,
 * otherwise only fields that differ from old. place_child puts a child into the box layout that
 * box_layout returns for its parent, with stretch and alignment taken from the child's Fill
 * lengths and the parent's align fields. LazyListArea is a scroll area sized from a row count and
 * a row height, and it reports changes through on_viewport_changed so rows can be placed with
 * wanted_rows and row_y.
 */
#include "ui/qt/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "ui/qt/toggler.h"

namespace ui::qt {

// Passes the byte count explicitly, so the string need not be NUL-terminated and embedded zero
// bytes are kept.
QString to_qstring(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_std(const QString& s) {
    QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

namespace {

// Produces a stylesheet colour such as rgb(255,0,0) for use in the sheets below.
QString css_color(Color c) { return QStringLiteral("rgb(%1,%2,%3)").arg(c.r).arg(c.g).arg(c.b); }

// A size of zero or less falls back to kDefaultTextSize, and fractional sizes are truncated, so
// 13.7 becomes 13 px.
void set_text_size(QWidget* w, float size) {
    QFont f = w->font();
    f.setPixelSize(size > 0 ? static_cast<int>(size) : kDefaultTextSize);
    w->setFont(f);
}

// Fixed lengths pin that dimension. Every other mode first clears any earlier pin and then picks a
// size policy by kind, so a widget can switch from Fixed back to Shrink or Fill.
void apply_size(QWidget* w, const Props& p, Kind kind) {
    QSizePolicy policy = w->sizePolicy();
    auto one = [&](const Length& l, bool horizontal) {
        if (l.mode == Length::Mode::Fixed) {
            int px = static_cast<int>(l.pixels);
            if (horizontal)
                w->setFixedWidth(px);
            else
                w->setFixedHeight(px);
            return;
        }
        // Undo an earlier fixed size.
        if (horizontal) {
            w->setMinimumWidth(0);
            w->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            w->setMinimumHeight(0);
            w->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        // Fill always expands. Otherwise spacers stay fixed, layout kinds hug their content, and
        // inputs, lists, rules and bars stretch horizontally only.
        QSizePolicy::Policy pol;
        if (l.mode == Length::Mode::Fill)
            pol = QSizePolicy::Expanding;
        else if (kind == Kind::Space)
            pol = QSizePolicy::Fixed;
        else if (kind == Kind::Column || kind == Kind::Row || kind == Kind::Container)
            pol = QSizePolicy::Maximum;  // packed around the content
        else if (kind == Kind::TextInput || kind == Kind::Scrollable || kind == Kind::LazyList ||
                 kind == Kind::TextEditor || kind == Kind::Rule || kind == Kind::ProgressBar)
            pol = horizontal ? QSizePolicy::Expanding : QSizePolicy::Preferred;
        else
            pol = QSizePolicy::Preferred;
        if (horizontal)
            policy.setHorizontalPolicy(pol);
        else
            policy.setVerticalPolicy(pol);
    };
    one(p.width, true);
    one(p.height, false);
    // A shrinking Space is pinned to 0 px in that dimension, so it takes no room unless it is
    // given a Fixed or Fill length.
    if (kind == Kind::Space) {
        if (p.width.mode == Length::Mode::Shrink) w->setFixedWidth(0);
        if (p.height.mode == Length::Mode::Shrink) w->setFixedHeight(0);
    }
    // Both dimensions edit the same copy of the policy, so it is written back once, at the end.
    w->setSizePolicy(policy);
}

// Default returns an empty sheet, which leaves the platform look; apply_props may append a colour
// rule to any of these.
QString button_style(ButtonStyle s) {
    switch (s) {
        case ButtonStyle::Default:
            return {};
        case ButtonStyle::Text:
            return QStringLiteral("QPushButton{border:none;background:transparent;padding:4px 8px;}"
                                  "QPushButton:hover{text-decoration:underline;}");
        case ButtonStyle::PrimaryText:
            return QStringLiteral("QPushButton{border:none;background:transparent;padding:4px 8px;"
                                  "color:%1;}QPushButton:hover{text-decoration:underline;}")
                .arg(css_color(theme::primary));
        case ButtonStyle::Plain:
            return QStringLiteral("QPushButton{border:none;background:transparent;color:black;"
                                  "padding:2px 6px;}");
        case ButtonStyle::Destructive:
            return QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                  "border-radius:3px;padding:5px 12px;}"
                                  "QPushButton:pressed{background:#a02020;}")
                .arg(css_color(theme::warning));
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

}  // namespace

// Records whether an input method pre-edit is in progress before forwarding the event; apply_props
// will not overwrite the text while it is.
void LineEdit::inputMethodEvent(QInputMethodEvent* e) {
    composing_ = !e->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(e);
}

// Only the vertical bar is used, and its range comes from set_geometry_model rather than from a
// content widget.
LazyListArea::LazyListArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LazyListArea::set_geometry_model(std::size_t count, int row_height) {
    count_ = count;
    // Row height is kept at 1 or more because wanted_rows divides by it.
    row_height_ = std::max(1, row_height);
    update_scrollbar();
}

void LazyListArea::update_scrollbar() {
    // The product is taken in 64 bits and the range is clamped to INT32_MAX. For example, 100 rows
    // of 20 px in a 500 px viewport give a range of 0 to 1500.
    long long content = static_cast<long long>(count_) * row_height_;
    int page = viewport()->height();
    long long max = std::max<long long>(0, content - page);
    QScrollBar* bar = verticalScrollBar();
    // Blocks valueChanged while the range shrinks, so a clamped value does not reach
    // scrollContentsBy in the middle of the update.
    QSignalBlocker block(bar);
    bar->setRange(0, static_cast<int>(std::min<long long>(max, INT32_MAX)));
    bar->setPageStep(page);
    bar->setSingleStep(row_height_);
}

// Returns a half-open row range padded by 2 rows above and 3 below. For top 100, a viewport height
// of 200 and rows of 20 px, the range is [3, 18), clamped to count_ with last never below first. A
// viewport shorter than one row still counts as one row.
std::pair<std::size_t, std::size_t> LazyListArea::wanted_rows() const {
    int top = verticalScrollBar()->value();
    int height = std::max(viewport()->height(), row_height_);
    long long first = top / row_height_ - 2;
    long long last = (top + height) / row_height_ + 3;
    first = std::clamp<long long>(first, 0, static_cast<long long>(count_));
    last = std::clamp<long long>(last, first, static_cast<long long>(count_));
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

// Gives the row's top in viewport coordinates, negative above the view; row 3 at 20 px with scroll
// value 50 sits at y = 10.
int LazyListArea::row_y(std::size_t index) const {
    return static_cast<int>(static_cast<long long>(index) * row_height_ -
                            verticalScrollBar()->value());
}

void LazyListArea::resizeEvent(QResizeEvent* e) {
    // The scroll range depends on the viewport height, so it is recomputed before the callback
    // runs.
    QAbstractScrollArea::resizeEvent(e);
    update_scrollbar();
    if (on_viewport_changed) on_viewport_changed();
}

bool LazyListArea::viewportEvent(QEvent* e) {
    // A resize of the viewport also notifies, so one resize can fire the callback both here and
    // from resizeEvent.
    if (e->type() == QEvent::Resize && on_viewport_changed) on_viewport_changed();
    return QAbstractScrollArea::viewportEvent(e);
}

void LazyListArea::scrollContentsBy(int, int) {
    // The base is not called; scrolling only notifies on_viewport_changed and moves nothing by
    // itself.
    if (on_viewport_changed) on_viewport_changed();
}

// The new widget is owned by parent through Qt parenting, and nullptr is returned for a kind not
// handled below. Margins and spacing start at zero until apply_props sets them.
QWidget* create_widget(Kind kind, QWidget* parent) {
    QWidget* w = nullptr;
    switch (kind) {
        case Kind::Container: {
            w = new QWidget(parent);
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            break;
        }
        case Kind::Column:
        case Kind::Row: {
            w = new QWidget(parent);
            QBoxLayout* l = kind == Kind::Row ? static_cast<QBoxLayout*>(new QHBoxLayout(w))
                                              : new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            // Children go before this stretch, which keeps them packed at the start.
            l->addStretch(0);
            break;
        }
        case Kind::Scrollable: {
            auto* area = new QScrollArea(parent);
            area->setFrameShape(QFrame::NoFrame);
            // A resizable content widget follows the viewport width; box_layout returns its
            // layout, not the area's.
            area->setWidgetResizable(true);
            area->setFocusPolicy(Qt::NoFocus);
            auto* content = new QWidget;
            auto* l = new QVBoxLayout(content);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
            l->addStretch(0);
            area->setWidget(content);
            w = area;
            break;
        }
        case Kind::Text: {
            auto* label = new QLabel(parent);
            // Plain text stops strings that look like markup from being rendered as rich text.
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
        case Kind::Button: {
            auto* b = new QPushButton(parent);
            // Buttons never hold the keyboard: Space and the digits belong to the page.
            b->setFocusPolicy(Qt::NoFocus);
            // This keeps the button from becoming a dialog's default button that Enter would
            // press.
            b->setAutoDefault(false);
            w = b;
            break;
        }
        case Kind::TextInput:
            w = new LineEdit(parent);
            break;
        case Kind::TextEditor:
            w = new QPlainTextEdit(parent);
            break;
        case Kind::Checkbox:
            w = new QCheckBox(parent);
            w->setFocusPolicy(Qt::NoFocus);
            break;
        case Kind::Toggler:
            w = new Toggler(parent);
            break;
        case Kind::Radio: {
            auto* r = new QRadioButton(parent);
            // The checked state comes only from Props.checked, so Qt's own exclusive grouping is
            // turned off.
            r->setAutoExclusive(false);
            r->setFocusPolicy(Qt::NoFocus);
            w = r;
            break;
        }
        case Kind::Rule: {
            auto* f = new QFrame(parent);
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(QFrame::Sunken);
            w = f;
            break;
        }
        case Kind::ProgressBar: {
            auto* p = new QProgressBar(parent);
            p->setTextVisible(false);
            // With 10000 steps, progress resolves to 0.01 percent; apply_props maps value / max
            // onto this range.
            p->setRange(0, 10000);
            w = p;
            break;
        }
        case Kind::Space:
            w = new QWidget(parent);
            break;
        case Kind::Square:
            w = new QFrame(parent);
            break;
        case Kind::LazyList:
            w = new LazyListArea(parent);
            break;
    }
    return w;
}

// Gives the layout that children are inserted into, or nullptr for leaf kinds. The cast relies on
// create_widget having built that layout for the kind.
QBoxLayout* box_layout(Kind kind, QWidget* w) {
    switch (kind) {
        case Kind::Column:
        case Kind::Row:
        case Kind::Container:
            return static_cast<QBoxLayout*>(w->layout());
        case Kind::Scrollable:
            return static_cast<QBoxLayout*>(scroll_content(w)->layout());
        default:
            return nullptr;
    }
}

// w must be a Scrollable built by create_widget, since the cast is unchecked.
QWidget* scroll_content(QWidget* w) { return static_cast<QScrollArea*>(w)->widget(); }

void apply_props(Kind kind, QWidget* w, const Props& p, const Props& old, bool first) {
    // Blocks signals so that setText, setChecked and setValue made here do not look like user
    // input.
    QSignalBlocker block(w);
    if (first || p.width != old.width || p.height != old.height) apply_size(w, p, kind);

    switch (kind) {
        case Kind::Column:
        case Kind::Row:
        case Kind::Container: {
            auto* l = static_cast<QBoxLayout*>(w->layout());
            if (first || p.spacing != old.spacing) l->setSpacing(static_cast<int>(p.spacing));
            if (first || p.padding != old.padding)
                l->setContentsMargins(static_cast<int>(p.padding.left),
                                      static_cast<int>(p.padding.top),
                                      static_cast<int>(p.padding.right),
                                      static_cast<int>(p.padding.bottom));
            // The object-name selector keeps the border off child widgets, and WA_StyledBackground
            // is needed for a plain QWidget to paint the sheet.
            if (kind == Kind::Container && (first || p.bordered != old.bordered)) {
                w->setObjectName("container");
                w->setAttribute(Qt::WA_StyledBackground, p.bordered);
                w->setStyleSheet(p.bordered ? QStringLiteral("#container{border:1px solid #bbb;"
                                                             "border-radius:4px;}")
                                            : QString());
            }
            break;
        }
        case Kind::Scrollable: {
            auto* area = static_cast<QScrollArea*>(w);
            if (first || p.horizontal != old.horizontal) {
                area->setHorizontalScrollBarPolicy(p.horizontal ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
                area->setVerticalScrollBarPolicy(p.horizontal ? Qt::ScrollBarAlwaysOff
                                                              : Qt::ScrollBarAsNeeded);
                if (p.horizontal) {
                    // A horizontal strip is as high as its content plus the bar.
                    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                }
            }
            break;
        }
        case Kind::Text: {
            auto* label = static_cast<QLabel*>(w);
            if (first || p.text != old.text) label->setText(to_qstring(p.text));
            if (first || p.size != old.size) set_text_size(w, p.size);
            if (first || p.color != old.color) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText,
                             p.color ? QColor(p.color->r, p.color->g, p.color->b)
                                     : QApplication::palette().color(QPalette::WindowText));
                label->setPalette(pal);
            }
            break;
        }
        case Kind::Button: {
            auto* b = static_cast<QPushButton*>(w);
            if (first || p.text != old.text) b->setText(to_qstring(p.text));
            if (first || p.size != old.size) set_text_size(w, p.size);
            // Style and colour share one sheet, so a change in either rebuilds it. The colour rule
            // comes last, so it wins over the style's colour for the same selector.
            if (first || p.style != old.style || p.color != old.color) {
                QString sheet = button_style(p.style);
                // A coloured label (a card set whose filter does not compile) keeps its style.
                if (p.color)
                    sheet += QStringLiteral("QPushButton{color:%1;}").arg(css_color(*p.color));
                b->setStyleSheet(sheet);
            }
            break;
        }
        case Kind::TextInput: {
            auto* e = static_cast<LineEdit*>(w);
            if (first || p.placeholder != old.placeholder)
                e->setPlaceholderText(to_qstring(p.placeholder));
            if (first || p.size != old.size) set_text_size(w, p.size);
            // The text is compared with what the widget holds, not with old, because typing
            // changes the widget directly. The cursor is kept and clamped, so a cursor at 8 in new
            // five-character text moves to 5.
            QString wanted = to_qstring(p.text);
            if (e->text() != wanted && !e->composing()) {
                int cursor = e->cursorPosition();
                e->setText(wanted);
                e->setCursorPosition(std::min<int>(cursor, static_cast<int>(wanted.size())));
            }
            break;
        }
        case Kind::TextEditor: {
            auto* e = static_cast<QPlainTextEdit*>(w);
            if (first || p.placeholder != old.placeholder)
                e->setPlaceholderText(to_qstring(p.placeholder));
            if (first || p.size != old.size) set_text_size(w, p.size);
            if (first || p.padding != old.padding)
                e->document()->setDocumentMargin(p.padding.top);
            QString wanted = to_qstring(p.text);
            // A change in reset rewrites the text even when it is equal, which also clears the
            // cursor position and undo history.
            if (first || p.reset != old.reset || e->toPlainText() != wanted) e->setPlainText(wanted);
            break;
        }
        case Kind::Checkbox:
        case Kind::Radio: {
            auto* b = static_cast<QAbstractButton*>(w);
            if (first || p.text != old.text) b->setText(to_qstring(p.text));
            if (first || p.size != old.size) set_text_size(w, p.size);
            // The comparison is with the widget's own state, since a click may already have
            // toggled it.
            if (b->isChecked() != p.checked) b->setChecked(p.checked);
            break;
        }
        case Kind::Toggler: {
            auto* t = static_cast<Toggler*>(w);
            if (first || p.text != old.text) t->setText(to_qstring(p.text));
            if (first || p.size != old.size) set_text_size(w, p.size);
            if (t->isChecked() != p.checked) t->setChecked(p.checked);
            break;
        }
        case Kind::ProgressBar: {
            auto* bar = static_cast<QProgressBar*>(w);
            // For value 3 and max 4 the ratio is 0.75, giving 7500; a max of 0 or less shows
            // empty, and values past max show full.
            float ratio = p.max > 0 ? std::clamp(p.value / p.max, 0.0f, 1.0f) : 0.0f;
            bar->setValue(static_cast<int>(ratio * 10000));
            break;
        }
        case Kind::Square:
            if (first || p.color != old.color) {
                // A square with no colour is drawn in theme::black.
                Color c = p.color.value_or(theme::black);
                w->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(css_color(c)));
            }
            break;
        case Kind::Rule:
        case Kind::Space:
        case Kind::LazyList:
            break;
    }
}

// Fill on the main axis gives stretch 1. Fill on the cross axis leaves that alignment unset, so
// the child spans the whole width or height. Container children always get stretch 1 and are
// aligned on both axes unless they fill.
void place_child(Kind parent_kind, const Props& parent, QBoxLayout* layout, int index,
                 QWidget* child, const Props& cp) {
    auto h_align = [](Align a) -> Qt::Alignment {
        return a == Align::Center ? Qt::AlignHCenter : a == Align::End ? Qt::AlignRight : Qt::AlignLeft;
    };
    auto v_align = [](Align a) -> Qt::Alignment {
        return a == Align::Center ? Qt::AlignVCenter : a == Align::End ? Qt::AlignBottom : Qt::AlignTop;
    };
    bool fill_w = cp.width.mode == Length::Mode::Fill;
    bool fill_h = cp.height.mode == Length::Mode::Fill;
    Qt::Alignment align;
    int stretch = 0;
    switch (parent_kind) {
        case Kind::Column:
        case Kind::Scrollable:
            if (!fill_w) align |= h_align(parent.align_x);
            stretch = fill_h ? 1 : 0;
            break;
        case Kind::Row:
            if (!fill_h) align |= v_align(parent.align_y);
            stretch = fill_w ? 1 : 0;
            break;
        default:  // Container
            if (!fill_w) align |= h_align(parent.align_x);
            if (!fill_h) align |= v_align(parent.align_y);
            stretch = 1;
            break;
    }
    // A new child is inserted at index. For a child already present, index must be its current
    // position, because setStretch addresses items by index.
    if (layout->indexOf(child) < 0) {
        layout->insertWidget(index, child, stretch, align);
    } else {
        layout->setStretch(index, stretch);
        layout->setAlignment(child, align);
    }
}

}  // namespace ui::qt

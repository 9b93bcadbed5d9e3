/*
 * Paints a checkable button as optional left-aligned text followed by a rounded track with a white
 * knob. sizeHint reserves the same text width, gap and track width that paintEvent lays out, so
 * the two must change together.
 */
#include "ui/qt/toggler.h"

#include <QPainter>

#include "ui/theme.h"

namespace ui::qt {

namespace {
constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 20;
constexpr int kGap = 10;
}  // namespace

Toggler::Toggler(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize Toggler::sizeHint() const {
    QFontMetrics fm(font());
    // The gap only counts when there is text, which matches paintEvent putting the track at x = 0
    // when the text is empty.
    int text_w = text().isEmpty() ? 0 : fm.horizontalAdvance(text()) + kGap;
    return {text_w + kTrackWidth, std::max(kTrackHeight, fm.height()) + 4};
}

void Toggler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    if (!text().isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        QRect text_rect(0, 0, width() - kTrackWidth - kGap, height());
        p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, text());
        x = width() - kTrackWidth;
    }
    QRectF track(x, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    QColor on(theme::primary.r, theme::primary.g, theme::primary.b);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? on : QColor(180, 180, 180));
    p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    // The knob is 14 px across, leaving a 3 px inset inside the 20 px track; checking it moves the
    // knob to the right end.
    double knob = kTrackHeight - 6;
    double knob_x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knob_x, track.top() + 3, knob, knob));
}

}  // namespace ui::qt

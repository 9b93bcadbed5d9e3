#pragma once

#include <QAbstractButton>

namespace ui::qt {

// A label followed by a sliding switch.
class Toggler : public QAbstractButton {
public:
    explicit Toggler(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ui::qt

/*
 * Routes mouse clicks, arrow keys and simulateClick into one private clicked(), which runs onClick
 * if one is set.
 */
#include "platform/widgets/radio_button.h"

#include <QKeyEvent>

namespace kavo::widgets {

RadioButton::RadioButton(QWidget* parent) : RadioButton(QString(), parent) {}

RadioButton::RadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
    setAutoExclusive(true);
    connect(this, &QAbstractButton::clicked, this, [this] { clicked(); });
}

void RadioButton::simulateClick() {
    // setChecked emits no clicked signal, so the reaction is called by hand and runs once.
    setChecked(true);
    clicked();
}

void RadioButton::clicked() {
    if (onClick) onClick();
}

void RadioButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // Ignored, the key passes on to the parent widget.
        event->ignore();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

void RadioButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QRadioButton::keyReleaseEvent(event);
}

}  // namespace kavo::widgets

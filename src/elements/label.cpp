/*
 * Builds a plain-text label filled with its palette's button colour and shows it above the
 * siblings that exist by then.
 */
#include "elements/label.h"

namespace kavo {

THILabel::THILabel(QWidget& parent, Settings s) : label_(QString::fromStdString(s.text), &parent) {
    QLabel& l = *label_;
    l.setTextFormat(Qt::PlainText);
    l.setAlignment(s.align);
    l.setWordWrap(s.wordWrap);
    l.setMargin(0);
    l.setIndent(0);
    l.setAutoFillBackground(true);
    QPalette palette = l.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    l.setPalette(palette);
    l.setGeometry(s.rect.left, s.rect.top, s.rect.width, s.rect.height);
    // Comes after setGeometry: the text's size replaces the width and height, while left and top
    // stay.
    if (s.autoSize) l.adjustSize();
    l.raise();
    l.show();
}

QLabel& THILabel::widget() {
    return *label_;
}

}  // namespace kavo

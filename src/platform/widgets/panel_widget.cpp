/*
 * Paints a button-coloured panel and, when aligned, keeps it as large as its parent. The setters
 * store state and ask for a repaint, and paintEvent draws the bevel and caption from that state.
 * Alignment works through an event filter on the parent, which setAlignClient installs and the
 * destructor takes off.
 */
#include "platform/widgets/panel_widget.h"

#include <QEvent>
#include <QPainter>

#include "platform/widgets/accessibility.h"

namespace kavo::widgets {

PanelWidget::PanelWidget(QWidget& parent) : QWidget(&parent) {
    installAccessibleRoles();
    setAutoFillBackground(true);
    // Auto-fill paints with the Window role, so the Button colour is put there.
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
}

PanelWidget::~PanelWidget() {
    if (alignClient_ && parentWidget()) parentWidget()->removeEventFilter(this);
}

void PanelWidget::setBevel(bool bevel) {
    bevel_ = bevel;
    update();
}

void PanelWidget::setCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void PanelWidget::setAlignClient(bool align) {
    if (align == alignClient_) return;
    alignClient_ = align;
    QWidget* parent = parentWidget();
    if (!parent) return;
    if (align) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    } else {
        parent->removeEventFilter(this);
    }
}

bool PanelWidget::eventFilter(QObject* watched, QEvent* event) {
    if (alignClient_ && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False lets the parent handle the resize itself too.
    return false;
}

void PanelWidget::setChildrenEnabled(bool enabled) {
    // The panel's own state is unchanged, and controls added later are not touched.
    for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(enabled);
}

QRect PanelWidget::frameInside() const {
    // Border and bevel take one pixel each per side: a 100 by 20 panel leaves 96 by 16 at (2, 2).
    return bevel_ ? rect().adjusted(2, 2, -2, -2) : rect();
}

void PanelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (bevel_ && width() > 2 && height() > 2) {
        // The outer pixel keeps the panel colour; the bevel lies one pixel inside.
        const QRect b = rect().adjusted(1, 1, -1, -1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(b.topLeft(), b.topRight());
        painter.drawLine(b.topLeft(), b.bottomLeft());
        // Drawn after the light lines, the dark ones win the corners they share, bottom left and
        // top right.
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(b.bottomLeft(), b.bottomRight());
        painter.drawLine(b.topRight(), b.bottomRight());
    }
    if (!caption_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(frameInside(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         caption_);
    }
}

}  // namespace kavo::widgets

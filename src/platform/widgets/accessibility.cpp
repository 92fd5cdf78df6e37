#include "platform/widgets/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/widgets/accessible_meter.h"
#include "platform/widgets/level_meter.h"
#include "platform/widgets/main_window.h"
#include "platform/widgets/panel_widget.h"

namespace kavo::widgets {

namespace {

QAccessibleInterface* ourRoles(const QString&, QObject* object) {
    if (auto* meter = dynamic_cast<LevelMeter*>(object)) return new AccessibleMeter(*meter);
    if (auto* panel = dynamic_cast<PanelWidget*>(object))
        return new QAccessibleWidget(panel, QAccessible::Grouping);
    if (auto* window = dynamic_cast<MainWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

}  // namespace

void installAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&ourRoles);
        return true;
    }();
    (void)installed;
}

}  // namespace kavo::widgets

/*
 * Gives Qt the accessible roles of our own controls and folds a group's loose captions into its
 * description. The factory works by object type, whenever Qt asks for an interface; the captions
 * are read once, at the call.
 */
#include "platform/widgets/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStringList>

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
    // Null means "not ours": Qt then goes on to its other factories and its built-in roles.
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

void describeGroupByCaptions(QWidget& group, std::initializer_list<QLabel*> captions) {
    QStringList shown;
    for (QLabel* caption : captions) {
        // The blanks that place the words on screen mean nothing to a listener.
        shown << caption->text().simplified();
        caption->setBuddy(&group);
    }
    const QString onScreen = QStringLiteral("On screen: %1.").arg(shown.join(QStringLiteral(", ")));
    const QString own = group.accessibleDescription();
    // Appended to what is there, so a second call would add a second list. Captions "SSB  TX" and
    // "LSB" add "On screen: SSB TX, LSB."
    group.setAccessibleDescription(own.isEmpty() ? onScreen : own + u' ' + onScreen);
}

}  // namespace kavo::widgets

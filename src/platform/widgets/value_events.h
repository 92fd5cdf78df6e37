#pragma once
// Tells screen readers that a control's value changed, at most once per spacing: a
// meter changes with every captured buffer (about 47 times a second), which would
// flood the accessibility bus and the reader's speech. A change that comes too
// soon is held back and told when the spacing is over, with the value the control
// has then, so the last value always arrives. Nothing is told while no one
// listens. Window thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>

namespace kavo::widgets {

class ValueEvents {
  public:
    // Ten events a second at most; a little wider, so that neither a late timer nor
    // the reader's clock ever sees more than ten in one second.
    static constexpr std::chrono::milliseconds kSpacing{110};

    struct Hooks {
        std::function<QVariant()> value;                // the control's value now
        std::function<void(const QVariant&)> announce;  // tells the readers
        std::function<bool()> listening;                // a reader listens
    };
    explicit ValueEvents(Hooks hooks);

    // The value may have changed.
    void changed();

  private:
    void send();

    Hooks hooks_;
    QElapsedTimer sinceSent_;
    QTimer held_;
    QVariant sent_;
};

// The hooks of a control's value on the desktop's accessibility bus.
ValueEvents::Hooks accessibleValueHooks(QObject& control, std::function<QVariant()> value);

}  // namespace kavo::widgets

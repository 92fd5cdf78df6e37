#pragma once
// Tells screen readers, over the desktop's accessibility bus, that a control's
// value changed, at most once per spacing: a meter changes with every captured
// buffer (about 47 times a second), which would flood the bus and the reader's
// speech. A change that comes too soon is held back and sent when the spacing is
// over, with the value the control has then, so the last value always arrives.
// Nothing is sent while no assistive technology listens. Window thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>

class QObject;

namespace kavo::widgets {

class ValueEvents {
  public:
    // Ten events a second at most; a little wider, so that neither a late timer nor
    // the reader's clock ever sees more than ten in one second.
    static constexpr std::chrono::milliseconds kSpacing{110};

    // `object` is the control the events are about; `value` reads its value now.
    ValueEvents(QObject& object, std::function<QVariant()> value);

    // The value may have changed.
    void changed();

  private:
    void send();

    QObject& object_;
    std::function<QVariant()> value_;
    QElapsedTimer sinceSent_;
    QTimer held_;
    QVariant sent_;
};

}  // namespace kavo::widgets

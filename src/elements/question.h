#pragma once
// THIQuestion: a modal box with Yes and No, owned by the main window, that asks
// the incoming value's text.
//
// Points: doQuestion (shows the box and returns when the user has answered),
// onYes (empty, raised only when the answer was Yes). Window thread only.

#include <string>

#include "core/points.h"
#include "platform/widgets/message_box.h"

class QWidget;

namespace kavo {

class THIQuestion {
  public:
    THIQuestion(std::string caption, QWidget* owner)
        : caption_(std::move(caption)), owner_(owner) {}

    void doQuestion(TData& value);

    Event onYes;

  private:
    std::string caption_;
    QWidget* owner_;
};

}  // namespace kavo

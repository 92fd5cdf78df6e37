#pragma once
// THIMessage: a modal message box with one OK button, owned by the main window.
//
// Points: doMessage (shows the box and returns when the user has closed it, then
// raises onResult with the code of the OK button, 1), doClose (closes the box if it
// is still open, as OK would). The box shows the Message setting, or the incoming
// value's text when that setting is empty.
// Window thread only.

#include <QWidget>
#include <string>

#include "core/points.h"
#include "platform/widgets/message_box.h"

namespace kavo {

class THIMessage {
  public:
    using Icon = widgets::MessageRequest::Icon;
    struct Settings {
        std::string message;
        std::string caption;
        Icon icon = Icon::Stop;
    };
    static constexpr std::int32_t kOk = 1;

    THIMessage(Settings s, QWidget* owner);

    void doMessage(TData& value);
    void doClose(TData& value);

    Event onResult;

  private:
    Settings settings_;
    QWidget* owner_;
};

}  // namespace kavo

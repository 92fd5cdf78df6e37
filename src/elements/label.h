#pragma once
// THILabel: static text in the button-face colour and its parent's font.
// Window thread only.

#include <QLabel>
#include <string>

#include "elements/geometry.h"
#include "platform/widgets/owned_child.h"

namespace kavo {

class THILabel {
  public:
    struct Settings {
        std::string text;
        Rect rect;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
        bool autoSize = false;  // the label takes the size of its text
        bool wordWrap = false;  // breaks the text into lines at blanks to fit the width
    };

    THILabel(QWidget& parent, Settings s);
    THILabel(const THILabel&) = delete;
    THILabel& operator=(const THILabel&) = delete;

    QLabel& widget();

  private:
    widgets::OwnedChild<QLabel> label_;
};

}  // namespace kavo

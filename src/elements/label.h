#pragma once
// THILabel: static text in the button-face colour and its parent's font.
// Window thread only.

#include <QLabel>
#include <QPointer>
#include <string>

#include "elements/geometry.h"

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
    ~THILabel();
    THILabel(const THILabel&) = delete;
    THILabel& operator=(const THILabel&) = delete;

    QLabel& widget();

  private:
    QPointer<QLabel> label_;
};

}  // namespace kavo

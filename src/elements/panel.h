#pragma once
// THIPanel: a panel that holds controls, above every control of its parent that
// was created before it.
//
// Points: doBringToFront (raise above all siblings and show), doVisible (show, or
// hide for the integer 0), doEnabledChildren (enable every control inside at any
// depth, or disable them all for the integer 0). Window thread only.

#include <QWidget>
#include <string>

#include "core/points.h"
#include "elements/geometry.h"
#include "platform/widgets/owned_child.h"

namespace kavo {

namespace widgets {
class PanelWidget;
}

class THIPanel {
  public:
    struct Settings {
        Rect rect;
        bool alignClient = false;  // fills the parent's client area, also after resizes
        bool bevel = false;        // one-pixel raised bevel inside a one-pixel border
        std::string caption;       // one line, left-aligned, vertically centred
        // A screen reader's name for the group of controls inside, and what it is for.
        std::string accessibleName;
        std::string accessibleDescription;
    };

    THIPanel(QWidget& parent, Settings s);
    ~THIPanel();
    THIPanel(const THIPanel&) = delete;
    THIPanel& operator=(const THIPanel&) = delete;

    QWidget& widget();

    void doBringToFront(TData& value);
    void doVisible(TData& value);
    void doEnabledChildren(TData& value);

  private:
    widgets::OwnedChild<widgets::PanelWidget> panel_;
};

// True for the value that switches a control off: the integer 0. Any other value,
// an empty one included, switches it on.
bool isIntegerZero(const TData& value);

}  // namespace kavo

#pragma once
// The band and sideband selector: ten radio buttons in two rows of five; the
// checked one defines a mode index 0..9 = 2 x column + row, kept in a value cell.
//
// Points (through its container): input 0 doSetMode, data output 0 Mode.
// Clicks and doSetMode run on the window thread; Mode may be read on any thread.

#include <QPointer>
#include <array>

#include "controls/selector_rules.h"
#include "controls/value_cell.h"
#include "core/multi_element.h"
#include "elements/label.h"
#include "elements/panel.h"
#include "platform/widgets/radio_button.h"

class QWidget;

namespace kavo {

class BandSelector : public TClassMultiBase {
  public:
    struct Instance {
        Rect panel;
        const char* sideText;  // "SSB   TX    LSB" or "SSB   RX    LSB"
        int startMode;         // checked button and value cell at start
        // For screen readers: "Receive" or "Transmit" (names the group and starts
        // each button's name), and what the group and a button are for.
        const char* direction;
        const char* groupDescription;
        const char* buttonDescription;
    };
    static constexpr int kModes = selector_rules::kModes;

    BandSelector(THIMultiElement& container, QWidget& parent, const Instance& instance);

    void doSetMode(TData& value);
    void getMode(TData& result) const { result = mode_.get(); }

    // For tests and the window: the button of a mode index.
    widgets::RadioButton& button(int mode) { return *buttons_.at(static_cast<std::size_t>(mode)); }
    QWidget& widget() { return panel_.widget(); }
    THILabel& frequencyLabel() { return frequencyLabel_; }
    THILabel& sideLabel() { return sideLabel_; }

  private:
    void fitFrequencyLabel();

    THIEditMulti points_;
    THIPanel panel_;
    THILabel frequencyLabel_;
    THILabel sideLabel_;
    ValueCell mode_;
    // Owned by the panel, as children of its widget.
    std::array<QPointer<widgets::RadioButton>, kModes> buttons_;
};

// The transmit selector, read by the processor as TxMode.
class TClassChildPanel_265AD60 : public BandSelector {
  public:
    TClassChildPanel_265AD60(THIMultiElement& container, QWidget& parent);
};

// The receive selector, read by the processor as RxMode.
class TClassChildPanel_265B180 : public BandSelector {
  public:
    TClassChildPanel_265B180(THIMultiElement& container, QWidget& parent);
};

}  // namespace kavo

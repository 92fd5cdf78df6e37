#include "controls/band_selector.h"

#include <QLabel>
#include <QString>
#include <string>

#include "controls/selector_rules.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/column_font.h"
#include "platform/widgets/window_font.h"

namespace kavo {

namespace {

// Button of mode index m: column m / 2, row m % 2.
constexpr std::array<Rect, BandSelector::kModes> kButtons{{
    {40, 5, 15, 20},
    {40, 35, 15, 20},  // 25.0 kHz
    {75, 5, 15, 20},
    {75, 35, 15, 20},  // 28.5 kHz
    {110, 5, 15, 20},
    {110, 35, 15, 20},  // 31.25 kHz
    {145, 5, 15, 20},
    {145, 35, 15, 20},  // 32.77 kHz
    {175, 5, 15, 20},
    {175, 35, 20, 20},  // 20.0 kHz
}};

// The carriers of the columns, as the frequency label shows them.
constexpr std::array<const char*, BandSelector::kModes / 2> kCarriers{"25.0", "28.5", "31.25",
                                                                      "32.77", "20.0"};

THIPanel::Settings panelSettings(const BandSelector::Instance& instance) {
    THIPanel::Settings s;
    s.rect = instance.panel;
    s.bevel = true;
    s.accessibleName = std::string(instance.direction) + " band";
    s.accessibleDescription = instance.groupDescription;
    return s;
}

// "Receive 28.5 kHz, lower sideband": the column's carrier and the row's sideband.
QString buttonName(const char* direction, int mode) {
    return QStringLiteral("%1 %2 kHz, %3 sideband")
        .arg(QString::fromLatin1(direction),
             QString::fromLatin1(kCarriers[static_cast<std::size_t>(mode / 2)]),
             mode % 2 == 0 ? QStringLiteral("upper") : QStringLiteral("lower"));
}

constexpr Rect kFrequencyLabel{35, 23, 161, 17};

THILabel::Settings frequencyLabelSettings() {
    THILabel::Settings s;
    s.text = "25.0     28.5    31.25  32.77  20.0";
    s.rect = kFrequencyLabel;
    return s;
}

THILabel::Settings sideLabelSettings(const char* text) {
    THILabel::Settings s;
    s.text = text;
    s.rect = {10, 10, 25, 45};
    s.align = Qt::AlignHCenter | Qt::AlignTop;
    s.wordWrap = true;
    return s;
}

}  // namespace

BandSelector::BandSelector(THIMultiElement& container, QWidget& parent, const Instance& instance)
    : TClassMultiBase(container),
      points_(container, 1, 1),
      panel_(parent, panelSettings(instance)),
      frequencyLabel_(panel_.widget(), frequencyLabelSettings()),
      sideLabel_(panel_.widget(), sideLabelSettings(instance.sideText)),
      mode_(TData(instance.startMode)) {
    // The labels lie under the buttons, so the buttons are created after them.
    for (int m = 0; m < kModes; ++m) {
        const Rect& r = kButtons[static_cast<std::size_t>(m)];
        auto* button = new widgets::RadioButton(&panel_.widget());  // the panel owns it
        button->setGeometry(r.left, r.top, r.width, r.height);
        button->onClick = [this, m] { mode_.set(TData(m)); };
        button->setAccessibleName(buttonName(instance.direction, m));
        button->setAccessibleDescription(QString::fromLatin1(instance.buttonDescription));
        button->show();
        buttons_[static_cast<std::size_t>(m)] = button;
    }
    buttons_[static_cast<std::size_t>(instance.startMode)]->setChecked(true);
    fitFrequencyLabel();
    // The buttons' names say band, sideband and direction: the captions are for review.
    widgets::describeGroupByCaptions(panel_.widget(),
                                     {&sideLabel_.widget(), &frequencyLabel_.widget()});

    points_.entry(0).connect(input<&BandSelector::doSetMode>(*this));
    points_.data(0).connect(output<&BandSelector::getMode>(*this));
    setPoints(points_);
}

// The blanks of the frequency label space its numbers out to the button columns
// in the bitmap "MS Sans Serif". Where another font stands in for it, this label
// alone gets a family, size and blank width that keep each number on its column
// (the centre of the column's upper, 15-pixel button) inside the label's box.
void BandSelector::fitFrequencyLabel() {
    QLabel& label = frequencyLabel_.widget();
    if (widgets::isBitmapMsSansSerif(label.font())) return;
    std::array<double, kModes / 2> centres{};
    for (std::size_t column = 0; column < centres.size(); ++column) {
        const Rect& upper = kButtons[2 * column];
        centres[column] = upper.left + upper.width / 2.0 - kFrequencyLabel.left;
    }
    const QSize box(kFrequencyLabel.width, kFrequencyLabel.height);
    label.setFont(widgets::fitToColumns(label.font(), label.text(), box, centres).font);
}

void BandSelector::doSetMode(TData& value) {
    if (const auto n = selector_rules::bandButton(value))
        buttons_[static_cast<std::size_t>(*n)]->simulateClick();
    mode_.set(value);
}

TClassChildPanel_265AD60::TClassChildPanel_265AD60(THIMultiElement& container, QWidget& parent)
    : BandSelector(container, parent,
                   {{207, 35, 199, 57},
                    "SSB   TX    LSB",
                    selector_rules::kTransmitStartMode,
                    "Transmit",
                    "The carrier and sideband that the voice of the left input is sent on. "
                    "Upper row upper sideband, lower row lower sideband.",
                    "Sends the voice of the left input on this carrier and sideband."}) {}

TClassChildPanel_265B180::TClassChildPanel_265B180(THIMultiElement& container, QWidget& parent)
    : BandSelector(container, parent,
                   {{7, 35, 199, 57},
                    "SSB   RX    LSB",
                    selector_rules::kReceiveStartMode,
                    "Receive",
                    "The carrier and sideband that the right input is received on. "
                    "Upper row upper sideband, lower row lower sideband.",
                    "Receives this carrier and sideband from the right input as voice."}) {}

}  // namespace kavo

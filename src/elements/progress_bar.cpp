#include "elements/progress_bar.h"

#include "platform/sound/sound_library.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/level_meter.h"

namespace kavo {

namespace {
// A waiting update gives up when the window closes, or when the recording whose
// callback sends it is being stopped (the window thread may be waiting for that).
bool abandonWait() {
    return !link_dispatch::on() || sound::RecordingCallbackScope::stopping();
}
}  // namespace

// Made here, on the window thread, the hand-over is watched before any capture.
THIProgressBar::THIProgressBar(QWidget& parent, Settings s)
    : handOver_(widgets::GuiHandOver::global()),
      meter_(parent),
      slot_(handOver_.claim(&THIProgressBar::apply, this)) {
    widgets::LevelMeter& m = *meter_;
    m.setGeometry(s.rect.left, s.rect.top, s.rect.width, s.rect.height);
    m.setRange(s.min, s.max);
    m.setPosition(s.min);
    m.setBarColor(widgets::fromWindowsRgb(s.barColor));
    m.setBackgroundColor(widgets::fromWindowsRgb(s.background));
    m.setAccessibleName(QString::fromStdString(s.accessibleName));
    m.setAccessibleDescription(QString::fromStdString(s.accessibleDescription));
    m.raise();
    m.show();
}

THIProgressBar::~THIProgressBar() {
    handOver_.retire(slot_);
}

void THIProgressBar::doPosition(TData& value) {
    handOver_.put(slot_, kPosition, value.toInt(), &abandonWait);
}

void THIProgressBar::doColor(TData& value) {
    handOver_.put(slot_, kColor, value.toInt(), &abandonWait);
}

void THIProgressBar::apply(void* self, const widgets::GuiHandOver::SlotValues& values,
                           unsigned changed) {
    widgets::LevelMeter* meter = static_cast<THIProgressBar*>(self)->meter_.get();
    if (!meter) return;
    if (changed & (1u << kColor))
        meter->setBackgroundColor(
            widgets::fromWindowsRgb(static_cast<std::uint32_t>(values[kColor])));
    if (changed & (1u << kPosition)) meter->setPosition(values[kPosition]);
}

int THIProgressBar::position() const {
    return meter_->position();
}

std::uint32_t THIProgressBar::backgroundColor() const {
    return widgets::toWindowsRgb(meter_->backgroundColor());
}

std::uint32_t THIProgressBar::barColor() const {
    return widgets::toWindowsRgb(meter_->barColor());
}

QWidget& THIProgressBar::widget() {
    return *meter_;
}

}  // namespace kavo

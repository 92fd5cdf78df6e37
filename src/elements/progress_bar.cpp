#include "elements/progress_bar.h"

#include "platform/sound/sound_library.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/gui_hand_over.h"
#include "platform/widgets/level_meter.h"

namespace kavo {

THIProgressBar::THIProgressBar(QWidget& parent, Settings s)
    : meter_(new widgets::LevelMeter(parent)) {
    // Made here, on the window thread, the hand-over is watched before any capture.
    widgets::GuiHandOver::global();
    widgets::LevelMeter& m = *meter_;
    m.setGeometry(s.rect.left, s.rect.top, s.rect.width, s.rect.height);
    m.setRange(s.min, s.max);
    m.setPosition(s.min);
    m.setBarColor(widgets::fromWindowsRgb(s.barColor));
    m.setBackgroundColor(widgets::fromWindowsRgb(s.background));
    m.raise();
    m.show();
}

THIProgressBar::~THIProgressBar() {
    delete meter_.data();
}

void THIProgressBar::doPosition(TData& value) {
    const int position = value.toInt();
    apply([position](widgets::LevelMeter& m) { m.setPosition(position); });
}

void THIProgressBar::doColor(TData& value) {
    const QColor color = widgets::fromWindowsRgb(static_cast<std::uint32_t>(value.toInt()));
    apply([color](widgets::LevelMeter& m) { m.setBackgroundColor(color); });
}

void THIProgressBar::apply(std::function<void(widgets::LevelMeter&)> update) {
    widgets::GuiHandOver::global().runAndWait(
        [meter = meter_, update = std::move(update)] {
            if (meter) update(*meter);
        },
        // Closing, or the recording this update comes from is being stopped.
        [] { return !link_dispatch::on() || sound::RecordingCallbackScope::stopping(); });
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

// A device that cannot carry the signal is warned about once a run: once per role
// and name, and a device that can carry it never uses up a warning.

#include "platform/sound/device_warnings.h"

#include <gtest/gtest.h>

namespace kavo::sound {
namespace {

TEST(DeviceWarnings, EachDeviceIsWarnedAboutOnceByRoleAndName) {
    const DeviceFormat slowCapture{DeviceRole::Capture, "USB", 48000, 2};
    const DeviceFormat slowOutput{DeviceRole::Output, "USB", 48000, 2};
    const DeviceFormat otherCapture{DeviceRole::Capture, "Line", 44100, 2};
    const DeviceFormat goodCapture{DeviceRole::Capture, "Good", 96000, 2};
    struct Step {
        const DeviceFormat* device;
        bool warned;
    };
    const Step steps[] = {
        {&goodCapture, false}, {&slowCapture, true},  {&slowCapture, false}, {&slowOutput, true},
        {&slowOutput, false},  {&otherCapture, true}, {&slowCapture, false}, {&goodCapture, false},
    };
    DeviceWarnings warnings;
    for (const Step& step : steps) {
        const auto warning = warnings.firstWarning(*step.device);
        EXPECT_EQ(warning.has_value(), step.warned) << step.device->name;
        if (warning) {
            EXPECT_EQ(*warning, *formatWarning(*step.device));
        }
    }
}

}  // namespace
}  // namespace kavo::sound

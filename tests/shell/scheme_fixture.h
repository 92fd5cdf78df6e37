#pragma once
// The whole main scheme on the offscreen platform with the scripted sound library,
// in a fresh working directory of its own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "audio/recording_panel.h"
#include "controls/band_selector.h"
#include "controls/channel_selector.h"
#include "controls/duplex_selector.h"
#include "platform/widgets/message_box.h"
#include "shell/main_form.h"
#include "support/fake_sound_library.h"
#include "support/temp_folder.h"

namespace kavo::test {

struct ShownBox {
    widgets::MessageRequest request;
    bool windowVisible;  // was the main window shown when the box came up
};

class SchemeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        widgets::setMessageHook([this](const widgets::MessageRequest& r) {
            boxes.push_back({r, scheme && scheme->mainWindow().window().isVisible()});
        });
        fake.devices = {
            {{"Microphone", "mic", 1}, {{"Mic", 0, 0.5f}, {"Line in", sound::kInputOff, 0.25f}}},
            {{"Line", "line", 1}, {{"Front", 0, 1.0f}}},
            {{"Monitor of Speakers", "monitor", 1 | 8}, {{"Monitor", 0, 1.0f}, {"Other", 0, 1.0f}}},
        };
    }

    void TearDown() override {
        scheme.reset();
        widgets::setMessageHook(nullptr);
        std::filesystem::current_path(previous_);
    }

    void start() {
        scheme = std::make_unique<TClassMainForm_25F1510>(fake);
        scheme->start();
        QCoreApplication::processEvents();
    }

    void close() {
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
    }

    // Picks the device and the input as a user does in the recording panel.
    void pick(int device, int input) {
        scheme->recordingPanel().deviceList().selectForTest(device);
        scheme->recordingPanel().inputList().selectForTest(input);
    }

    static void writeFile(const std::filesystem::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    static TData read(DataInput& input) { return input.pull(); }

    FakeSoundLibrary fake;
    std::unique_ptr<TClassMainForm_25F1510> scheme;
    std::vector<ShownBox> boxes;

    TempFolder folder_;
    std::filesystem::path dir_ = folder_.path();

  private:
    std::filesystem::path previous_;
};

}  // namespace kavo::test

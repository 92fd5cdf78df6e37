/*
 * Shows an information box for the switch and ends, or builds the sound library, the scheme and
 * the signal watcher and enters the event loop, but only when start() returns true.
 */
#include "shell/program.h"

#include <QApplication>

#include "platform/sound/pulse/pulse_sound_library.h"
#include "platform/widgets/message_box.h"
#include "shell/main_form.h"
#include "shell/termination_signals.h"

namespace kavo {

bool isInfoSwitch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::string first = arguments.front();
    if (first.size() >= 2 && first.front() == '"' && first.back() == '"')
        first = first.substr(1, first.size() - 2);
    return first == "/ih";
}

int runProgram(const std::vector<std::string>& arguments) {
    if (isInfoSwitch(arguments)) {
        widgets::showMessage(
            {"Сделано в HiAsm.", "HiAsm Info", widgets::MessageRequest::Icon::None, nullptr});
        return 0;
    }
    sound::PulseSoundLibrary sound;
    {
        // The block ends before sound does: stopSignals goes first, then scheme, then the library
        // it was given.
        TClassMainForm_25F1510 scheme(sound);
        TerminationSignals stopSignals(scheme.mainWindow().window());
        if (scheme.start()) QApplication::exec();
    }
    return 0;
}

}  // namespace kavo

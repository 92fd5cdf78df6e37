#include <QApplication>

#include "shell/program.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName("KAVO");
    // Wayland compositors find the window's icon and menu entry through this name.
    application.setDesktopFileName("kavo");
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kavo::runProgram(arguments);
}

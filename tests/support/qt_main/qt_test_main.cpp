// main() for the GUI tests: Qt's offscreen platform (set before the application
// exists, also when the build runs the binary to list its tests), one
// QApplication for the whole binary, then GoogleTest.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// SIGTERM, SIGINT and SIGHUP close the window as a close request does, so the
// settings are saved; signals inherited as ignored stay ignored; the previous
// actions come back afterwards.

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/signal_disposition.h"
#include "shell/termination_signals.h"
#include "support/serve_events.h"
#include "tests/shell/scheme_fixture.h"

namespace kavo::test {
namespace {

// The actions of the three signals, put back as they were when the test ends.
class SavedActions {
  public:
    SavedActions() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], nullptr, &saved_[i]);
    }
    ~SavedActions() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &saved_[i], nullptr);
    }

    static constexpr auto kSignals = TerminationSignals::kSignals;

  private:
    std::array<struct sigaction, kSignals.size()> saved_{};
};

void (*handlerOf(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void testHandler(int) {}
void testInfoHandler(int, siginfo_t*, void*) {}

// The rule both programs keep: only an action without SA_SIGINFO whose handler is
// SIG_IGN ignores its signal.
TEST(SignalDisposition, OnlyAPlainIgnoreIgnores) {
    struct Case {
        const char* what;
        void (*handler)(int);
        void (*infoHandler)(int, siginfo_t*, void*);
        bool ignores;
    };
    const Case cases[] = {
        {"SIG_IGN", SIG_IGN, nullptr, true},
        {"SIG_DFL", SIG_DFL, nullptr, false},
        {"a handler", testHandler, nullptr, false},
        {"an SA_SIGINFO handler", nullptr, testInfoHandler, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct sigaction action {};
        if (c.infoHandler) {
            action.sa_sigaction = c.infoHandler;
            action.sa_flags = SA_SIGINFO;
        } else {
            action.sa_handler = c.handler;
        }
        EXPECT_EQ(ignores(action), c.ignores);
    }
    // SA_SIGINFO makes the union's handler member meaningless, whatever it reads as.
    struct sigaction info {};
    info.sa_handler = SIG_IGN;
    info.sa_flags = SA_SIGINFO;
    EXPECT_FALSE(ignores(info));

    SavedActions saved;
    setHandler(SIGHUP, SIG_IGN);
    setHandler(SIGINT, testHandler);
    EXPECT_TRUE(keepsInheritedAction(SIGHUP));
    EXPECT_FALSE(keepsInheritedAction(SIGINT));
    EXPECT_TRUE(keepsInheritedAction(-1)) << "an action that cannot be read is left alone";
}

TEST_F(SchemeTest, TerminationSignalsCloseTheWindowAndSaveTheSettings) {
    SavedActions saved;
    for (int signal : TerminationSignals::kSignals) {
        SCOPED_TRACE(strsignal(signal));
        setHandler(signal, SIG_DFL);
        writeFile("KAVO.ini", "3;5;1;2\r\n");
        fake.clearLog();
        start();
        pick(0, 0);
        QWidget& window = scheme->mainWindow().window();
        {
            TerminationSignals stopSignals(window);
            QTest::mouseClick(&scheme->receiveSelector().button(4), Qt::LeftButton);
            ASSERT_EQ(::kill(::getpid(), signal), 0);
            EXPECT_TRUE(pumpUntil([&] { return !window.isVisible(); }));
        }
        EXPECT_EQ(readFile("KAVO.ini"), "4;5;1;2\r\n");
        EXPECT_EQ(fake.count("Free"), 1u) << "the audio stops as at any close";
        EXPECT_EQ(handlerOf(signal), SIG_DFL) << "the previous action is back";
        scheme.reset();
    }
}

TEST_F(SchemeTest, SignalsInheritedAsIgnoredStayIgnored) {
    SavedActions saved;
    setHandler(SIGHUP, SIG_IGN);  // as nohup leaves it
    setHandler(SIGINT, SIG_IGN);  // as a shell leaves it for a background job
    setHandler(SIGTERM, testHandler);
    start();
    QWidget& window = scheme->mainWindow().window();
    {
        TerminationSignals stopSignals(window);
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
        EXPECT_NE(handlerOf(SIGTERM), testHandler) << "a handler set before is replaced";
        // An ignored signal is dropped as it is sent.
        ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(fileContent("KAVO.ini"), std::nullopt);
    }
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGTERM), testHandler) << "the previous handler is back";
    close();
    EXPECT_EQ(readFile("KAVO.ini"), "0;1;0;0\r\n");
}

}  // namespace
}  // namespace kavo::test

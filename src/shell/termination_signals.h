#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an ordinary close request of the main
// window, with any message box still open closed as its OK (or No) would, so that
// stopping the program from a terminal, or the end of the session that started it,
// still saves the settings. A signal that the program inherited as ignored (nohup,
// a background job of a script) stays ignored. The actions the signals had before
// are restored when this object goes.
// Create on the window thread; one instance at a time.

#include <signal.h>

#include <QObject>
#include <array>

class QSocketNotifier;
class QWidget;

namespace kavo {

class TerminationSignals : public QObject {
  public:
    explicit TerminationSignals(QWidget& window);
    ~TerminationSignals() override;

    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

  private:
    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::array<bool, kSignals.size()> installed_{};
};

}  // namespace kavo

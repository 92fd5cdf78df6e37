#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an ordinary close request of the main
// window, so that stopping the program from a terminal still saves the settings.
// Create on the window thread; one instance at a time.

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace kavo {

class TerminationSignals : public QObject {
  public:
    explicit TerminationSignals(QWidget& window);
    ~TerminationSignals() override;

  private:
    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kavo

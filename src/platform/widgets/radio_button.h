#pragma once
// A radio button. The buttons with one parent form one exclusive group (checking
// one unchecks the others of that parent, and nothing elsewhere).
//
// The space bar does not click a focused button: the main window's key-release
// handling owns that key. An arrow key that moves the check to the next button of
// the group counts as a click on it, as a mouse click does. Window thread only.

#include <QRadioButton>
#include <functional>

namespace kavo::widgets {

class RadioButton : public QRadioButton {
  public:
    explicit RadioButton(QWidget* parent);
    RadioButton(const QString& caption, QWidget* parent);

    // The click reaction: runs after the toolkit has checked the button.
    std::function<void()> onClick;

    // Selecting the button from code exactly as a user click does: it becomes the
    // only checked button of its parent's group, then onClick runs.
    void simulateClick();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void clicked();
};

}  // namespace kavo::widgets

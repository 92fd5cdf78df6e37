#pragma once
// A panel: a plain child window in the button-face colour that holds controls.
// It may draw a one-pixel raised bevel inside a one-pixel border in its own
// colour, and a caption on one line, left-aligned and vertically centred inside
// that frame. Aligned to its parent's client area it follows every resize of
// the parent. Window thread only.

#include <QString>
#include <QWidget>

namespace kavo::widgets {

class PanelWidget : public QWidget {
  public:
    explicit PanelWidget(QWidget& parent);
    ~PanelWidget() override;

    void setBevel(bool bevel);
    bool bevel() const { return bevel_; }
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    // Fills the parent's whole client area from now on, also after resizes.
    void setAlignClient(bool align);
    bool alignClient() const { return alignClient_; }

    // Enables or disables every control inside, at every depth.
    void setChildrenEnabled(bool enabled);

    // The rectangle inside the border and the bevel.
    QRect frameInside() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool bevel_ = false;
    bool alignClient_ = false;
    QString caption_;
};

}  // namespace kavo::widgets

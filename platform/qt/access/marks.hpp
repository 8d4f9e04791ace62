// What the access methods draw over a control: the dwell mark, a bar filling along its lower
// edge, and the scan highlight, a frame around it. Both are in two tones, a dark outline around
// a bright fill, so they show on any key face and any desktop palette.
#pragma once

#include <QRect>
#include <QWidget>

#include "platform/qt/widgets.hpp"

namespace win::qt::access {

// The dwell mark: a bar at least 4 pixels high at factor 1 along the lower edge of a control,
// or of one entry of a list (`entry` >= 0), filled as far as the dwell has run. It is a small
// opaque widget of its own, as wide as the filled part, so that a step of the fill paints only
// the bar and never the control under it. It takes no input: the pointer acts on the control.
class dwell_bar final : public QWidget {
  public:
    dwell_bar(QWidget* control, int entry, double factor);

    void set_filled(double fraction);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect track() const;

    QWidget* control_; // holds the bar's parent, so it outlives the bar
    int entry_;
    double factor_;
};

// The scan highlight: a frame 4 pixels wide at factor 1 on the inner edge of a control, or of
// one entry of a list (`entry` >= 0).
class scan_frame final : public overlay {
  public:
    scan_frame(QWidget* control, int entry, double factor);

  protected:
    void paint(QPainter& painter) override;

  private:
    QWidget* control_; // the frame's parent, so it outlives the frame
    int entry_;
    double factor_;
};

} // namespace win::qt::access

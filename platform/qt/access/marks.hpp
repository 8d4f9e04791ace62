// What the access methods draw over a control: the dwell mark, a bar filling along its lower
// edge, and the scan highlight, a frame around it. Both are in two tones, a dark outline around
// a bright fill, so they show on any key face and any desktop palette.
#pragma once

#include <QRect>

#include "platform/qt/widgets.hpp"

namespace win::qt::access {

// A mark over the whole of a control, or over one entry of a list (`entry` >= 0).
class access_mark : public overlay {
  public:
    access_mark(QWidget* control, int entry, double factor);

  protected:
    // Returns the part of the surface the mark is about.
    QRect area() const;
    double factor() const { return factor_; }

  private:
    int entry_;
    double factor_;
};

// The dwell mark: a bar at least 4 pixels high at factor 1 along the area's lower edge,
// filled as far as the dwell has run.
class dwell_bar final : public access_mark {
  public:
    using access_mark::access_mark;

    void set_filled(double fraction);

  protected:
    void paint(QPainter& painter) override;

  private:
    QRect track() const;

    double filled_ = 0;
};

// The scan highlight: a frame 4 pixels wide at factor 1 on the area's inner edge.
class scan_frame final : public access_mark {
  public:
    using access_mark::access_mark;

  protected:
    void paint(QPainter& painter) override;
};

} // namespace win::qt::access

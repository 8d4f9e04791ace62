// The band below a window's client area, added by the access methods and never part of the
// layout: "Close", which does what the window's close box does (a dwell or switch user cannot
// reach the window manager's), and in the keyboard window with dwell "Pause"/"Resume".
#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/qt/access/access.hpp"

namespace win::qt::access {

class dweller;

class band final : public QWidget {
  public:
    // The band's height at factor 1.
    static constexpr int height_at_1 = 30;

    // `pauses`, when given, is paused and resumed by the band's "Pause".
    band(QWidget* window, factor_of factor, std::function<void()> close, dweller* pauses);

    // Returns its buttons, left to right.
    std::vector<QAbstractButton*> buttons() const;

    QSize sizeHint() const override;
    // A message box is made as small as its rows allow.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int at(int pixels) const; // pixels at factor 1 at the window's factor
    void place();
    void toggle_pause();

    factor_of factor_;
    dweller* pauses_;
    QPushButton* pause_ = nullptr;
    QPushButton* close_;
};

} // namespace win::qt::access

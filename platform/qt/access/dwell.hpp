// Dwell: the pointer resting on a control presses it. The rest starts where the pointer came to
// a control and holds while it stays within the tolerance of that point; a mark fills on the
// control meanwhile. A pressed control, by dwell or by a click, is pressed again only once the
// pointer has left it, or after the repeat time while it stays.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include "platform/qt/access/access.hpp"
#include "platform/qt/access/controls.hpp"

namespace win::qt::access {

class dwell_bar;

class dweller final : public QObject {
  public:
    dweller(const settings& chosen, factor_of factor);
    ~dweller() override;

    // While paused only `resume` is pressed by dwelling.
    void pause(QWidget* resume);
    void resume();
    bool paused() const { return paused_; }

    // Returns how many of its timers run.
    int timers_running() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void crossed(QWidget* window, QEvent* event);
    void pointer_at(QWidget* widget, QPoint local, QPoint global);
    void clicked(QWidget* widget);
    void start(int ms);
    void stop();
    void forget();
    void fire();
    void fill();
    bool allowed(const item& it) const;
    bool repeats(const item& it) const;

    int dwell_ms_, repeat_ms_, tolerance_;
    factor_of factor_;
    item target_{};
    QPoint rest_{};            // where the pointer came to rest, on the screen
    QPoint local_{};           // the same, on the target's surface
    bool spent_ = false;       // pressed; waits for the pointer to leave (or the repeat)
    int running_ms_ = 0;       // the time of the dwell that runs
    QTimer press_timer_;       // ends the dwell
    QTimer frame_timer_;       // fills the mark while it runs
    QElapsedTimer since_;      // since the rest began
    QPointer<dwell_bar> bar_;  // belongs to the target, which may go first
    QPoint last_seen_{};       // the pointer's last place on the screen as moves told it
    QPointer<QWidget> left_{}; // the window it left for another program's or the desktop
    bool paused_ = false;
    QPointer<QWidget> resume_;
};

} // namespace win::qt::access

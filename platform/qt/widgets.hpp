// The two widgets the window system needs beyond Qt's own: a top-level dialog window that hands
// its close box and its Enter/Esc keys to the window system, and a button showing a bitmap.
#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace win::qt {

// A dialog's window. It never closes by itself: the close box and Enter/Esc become calls of
// the handlers, and the program decides. It does not know the window system's records.
class dialog_window final : public QWidget {
  public:
    std::function<void()> on_close;
    std::function<void(int qt_key)> on_key;
    // Called when the window was shown, moved, resized or painted, by anyone.
    std::function<void()> on_geometry;

    // The frame margins the window's client size was last worked out with.
    QMargins placed_margins;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A push button that is its picture: the bitmap fills the button, pressed it shifts down and
// right by one pixel. Without a picture it shows its text.
class bitmap_button final : public QAbstractButton {
  public:
    explicit bitmap_button(QWidget* parent) : QAbstractButton(parent) {}

    void set_picture(QPixmap picture);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

} // namespace win::qt

// The widgets the window system needs beyond Qt's own: a top-level dialog window that hands its
// close box and its Enter/Esc keys to the window system, a button showing a bitmap, and the
// bordered text area; and what controls need to be used without a mouse or without seeing
// them: their Tab order and a mark on the one an action will change.
#pragma once

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace win::qt {

// A dialog's window. It never closes by itself: the close box and Enter/Esc become calls of
// the handlers, and the program decides. It does not know the window system's records.
class dialog_window final : public QWidget {
  public:
    std::function<void()> on_close;
    std::function<void(int qt_key)> on_key;
    // Called when the window was shown, moved, resized or painted, by anyone.
    std::function<void()> on_geometry;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A push button that is its picture: the bitmap fills the button, pressed it shifts down and
// right by one pixel. Without a picture it shows its text. Shown at other than the bitmap's
// own size, the picture is drawn from `detail` (the same picture drawn larger), when it has one.
class bitmap_button final : public QAbstractButton {
  public:
    explicit bitmap_button(QWidget* parent) : QAbstractButton(parent) {}

    // Shows the picture of `bitmap` (BMP), drawn larger from `detail` (PNG) where there is one;
    // both are bytes that outlive the button, decoded once first drawn, so that a button not
    // shown (the edit controls, mostly) costs nothing.
    void set_picture(std::span<const std::uint8_t> bitmap,
                     std::span<const std::uint8_t> detail = {});
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QPixmap& picture() const;
    const QPixmap& shown_picture();

    std::span<const std::uint8_t> bitmap_, detail_bytes_;
    mutable QPixmap picture_; // bitmap_ decoded
    QPixmap detail_;          // detail_bytes_ decoded
    QPixmap scaled_;          // detail_ at the size last shown
};

// The bordered text area: a text only the program changes, shown as it is. Lines break at the
// area's edge, also inside a word too long for a line, and when the text no longer fits, its
// last lines are shown. Like a static text it takes neither the focus nor the mouse.
class text_view final : public QPlainTextEdit {
  public:
    explicit text_view(QWidget* parent);

    void set_text(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_end();
};

// Paints over a widget right after the widget painted itself (over the viewport of a scroll
// area, which shows its contents). It is no widget of its own, so it cannot take input, cover a
// neighbour or show up as a control to assistive technology, and it goes wherever the widget
// goes. It belongs to the widget; deleting it takes the paint away.
class overlay : public QObject {
  public:
    explicit overlay(QWidget* target);
    ~overlay() override;

    // Returns the widget painted on: the target, or its viewport.
    QWidget* surface() const { return surface_; }
    static QWidget* surface_of(QWidget* target);

  protected:
    virtual void paint(QPainter& painter) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> surface_;
    bool painting_ = false;
};

// Draws a coloured frame around `target` (or takes it away). The frame follows the target's
// place, size and visibility, stays above its neighbours and takes no input.
void set_marked(QWidget* target, bool marked);

// Draws on the key `target` how its modifier stands (latched: tinted; locked: tinted deeper
// with a bar along its foot, as a lock's light), or takes that away (`locked` and `latched`
// both false).
void set_modifier_mark(QWidget* target, bool latched, bool locked);

// Returns the controls of `window` that Tab reaches, in the order order_tabs_by_place gives.
std::vector<QWidget*> controls_by_place(QWidget* window);

// Orders the Tab chain of the controls in `window` as they stand on screen: row by row from
// the top, left to right in a row. A row is led by the highest control not yet placed; every
// control whose top edge lies above that one's middle belongs to its row.
void order_tabs_by_place(QWidget* window);

// Returns `text` as a static text or a button shows it: "&&" as "&", a single "&" (marking the
// mnemonic letter) dropped.
QString without_mnemonics(const QString& text);

} // namespace win::qt

// Dwell, switch scanning and the band on the real screen, on Qt's offscreen platform: the
// pointer and the mouse switch are driven through Qt's own input path, as the display would.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/access/band.hpp"
#include "platform/qt/access/marks.hpp"
#include "platform/qt/access/scan.hpp"
#include "platform/qt/conversions.hpp"
#include "platform/qt/screen.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

namespace {

using namespace win;
namespace access = win::qt::access;

// A dialog opened from keyboard_id is the keyboard window, because open() names that id in its
// default program_shape. Its band then has Pause beside Close and its buttons keep their laid-out
// height, while a dialog opened from dialog_id gets Close alone and taller buttons.
constexpr int dialog_id = 60, keyboard_id = 61, empty_keyboard_id = 62;
// left_id stands in both filled templates, so control(left_id) works whichever of them is open. No
// template holds arrow_id: it goes into the program_shape, and ScanGroups gives it to a button of
// its own to get a separate group.
constexpr int left_id = 10, right_id = 11, radio_id = 36, label_id = 12, edit_id = 101,
              list_id = 102, off_id = 13, arrow_id = 30;

constexpr DWORD push = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Only 4 units lie between the bottom of "Position" (30 + 10) and the label at 44, which leaves
// little room for a button to grow unless what lies below moves down. Nothing covers the corner
// above and left of (4, 4), which the tests use as a place off every control.
constexpr dialog_item_template items[] = {
    {"BUTTON", "Left", left_id, push, 4, 4, 60, 20},
    {"BUTTON", "Right", right_id, push, 70, 4, 60, 20},
    {"BUTTON", "Position", radio_id, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON, 4, 30,
     50, 10},
    {"STATIC", "Name", label_id, WS_CHILD | WS_VISIBLE, 4, 44, 60, 10},
    {"EDIT", ".KMF", edit_id, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 4, 56, 80, 12},
    {"BUTTON", "Off", off_id, push | WS_DISABLED, 70, 30, 60, 14},
};
constexpr dialog_item_template keyboard_items[] = {
    {"BUTTON", "Left", left_id, push, 4, 4, 60, 20},
};
// A default-constructed span is empty, so a dialog made from it has no controls until a test
// creates them.
constexpr std::span<const dialog_item_template> no_items;
constexpr DWORD framed = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr dialog_template dialogs[] = {
    {dialog_id, "BorDlg_Gray", "Dialog", framed, "MS Sans Serif", 8, 20, 30, 140, 120, items},
    {keyboard_id, "BorDlg_Gray", "Keyboard", framed | WS_THICKFRAME, "MS Sans Serif", 8, 20, 30,
     140, 80, keyboard_items},
    // The keyboard window as the program makes it: its keys are made after it shows.
    {empty_keyboard_id, "BorDlg_Gray", "Keyboard", framed | WS_THICKFRAME, "MS Sans Serif", 8, 20,
     30, 140, 80, no_items},
};

// An upper bound, not a delay: a wait ends as soon as its condition holds. The checks on elapsed
// time are lower bounds, so a slow machine makes a test longer but does not fail it for a late
// click.
constexpr int patience_ms = 30000;

// Runs the event loop between calls of `holds`, which is what lets timers fire and widgets paint.
// `holds` may be called many times, so one that records what it sees must cope with seeing the
// same state again. Returns false when the time runs out, hence the ASSERT_TRUE before a caller
// indexes what it waited for.
bool events_until(const std::function<bool()>& holds) {
    return QTest::qWaitFor(holds, patience_ms);
}

// Returns the objects of type T in `root`'s tree (the access methods' own types are no Qt
// classes of their own, which findChildren would need).
template <class T>
std::vector<T*> all_of(const QObject* root) {
    // The search goes down through all levels but leaves out `root` itself. An empty result is a
    // normal answer: tests use it to show that a mark or frame is gone.
    std::vector<T*> found;
    for (QObject* child : root->findChildren<QObject*>())
        if (auto* it = dynamic_cast<T*>(child)) found.push_back(it);
    return found;
}

// Global because the dialog procedure is a plain function and cannot reach the fixture. It
// therefore outlives a single test and has to be cleared just before the close that is to be
// counted.
std::vector<UINT> closes; // WM_CLOSE as the dialog procedure got it

// Answers TRUE to every message, which for a dialog procedure means handled, so a WM_CLOSE is
// recorded here and nothing in this procedure closes the dialog.
BOOL record_proc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) closes.push_back(message);
    return TRUE;
}

// Holds the screen, the resources and the one dialog under test. A test calls open() first, then
// drives the pointer with point_at() and watches timers(), the clicks or the marks. A test may
// call open() several times; each call makes a new dialog, so widgets fetched from the former one
// must be looked up again.
class Access : public ::testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, while the screen and the module still
    // exist.
    void TearDown() override { reset(); }

    // The access settings are handed over before the dialog is created, and the wait for exposure
    // comes last, so that pointer events sent afterwards have a window on screen to go to. The
    // return type must stay void, since ASSERT_TRUE leaves the function with a plain return.
    void open(access::settings chosen, int template_id = dialog_id,
              access::program_shape shape = {keyboard_id, {arrow_id}}) {
        reset();
        screen.use_access(chosen, std::move(shape));
        dialog = CreateDialog(RegisterModule(module), template_id, HWND{}, record_proc);
        ShowWindow(dialog, SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), patience_ms));
    }

    QWidget* window() { return screen.widget(dialog); }
    template <class W>
    W* control(int id) {
        // The cast gives null when the control is of another widget class. Asking for QWidget
        // suits any kind, which the tables of mixed controls rely on.
        return qobject_cast<W*>(screen.widget(GetDlgItem(dialog, id)));
    }
    // Counts what the access methods are timing at this moment. Tests read it straight after
    // moving the pointer, with no wait, so a dwell has to start or end while the move itself is
    // handled.
    int timers() { return screen.access_methods()->timers(); }

    // Moves the pointer, as the display reports it, to `local` of `widget`.
    void point_at(QWidget* widget, QPoint local) {
        // The event goes to the native window in window coordinates, not to the widget, so Qt
        // itself finds the child under the pointer, and enter and leave happen as in real use.
        QTest::mouseMove(window()->windowHandle(), widget->mapTo(window(), local));
    }
    void point_at(QWidget* widget) { point_at(widget, widget->rect().center()); }

    // Counts the clicks `button` gets, with the milliseconds since `clock` of each.
    std::vector<qint64>& count_clicks(QAbstractButton* button, const QElapsedTimer& clock) {
        // The clock is kept by reference: restarting it in a test makes later clicks count from
        // the restart. It must live as long as clicks can arrive. All buttons counted this way
        // share one list, so a test counts one button at a time.
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, &clock] { clicks.push_back(clock.elapsed()); });
        return clicks;
    }

    win::qt::screen screen;
    module_resources module{dialogs, resources::bitmaps()};
    HWND dialog;
    std::vector<qint64> clicks;
};

// Follows one pointer through four stages: rest and press, a small move, leaving, and a second
// rest. The timer count between the stages shows that nothing is pending, which a mere absence of
// clicks could not show without a long wait.
TEST_F(Access, RestingPointerPressesOnceAfterTheDwellAndAgainOnlyAfterLeaving) {
    open({.dwell = 300});
    auto* left = control<QPushButton>(left_id);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    clock.start();
    point_at(left, {10, 10});
    EXPECT_EQ(timers(), 2) << "the press and the mark's filling";
    ASSERT_TRUE(events_until([&] { return !pressed.empty(); }));
    EXPECT_GE(pressed[0], 300);
    EXPECT_EQ(timers(), 0) << "nothing to time while it waits for the pointer to leave";

    // The move is 4 across and 3 down, 5 pixels in a straight line, against a tolerance of 8.
    point_at(left, {14, 13}); // within the tolerance: still the same rest
    EXPECT_EQ(timers(), 0);
    point_at(control<QRadioButton>(radio_id)->parentWidget(), {2, 2}); // off every control
    EXPECT_EQ(timers(), 0);
    // Restarted so that the second click is measured from the new rest. Without it the time of the
    // first dwell would be included and the check for 300 ms would pass whatever the second one
    // took.
    clock.restart();
    point_at(left, {30, 10});
    ASSERT_TRUE(events_until([&] { return pressed.size() == 2; }));
    EXPECT_GE(pressed[1], 300);
}

TEST_F(Access, StrayingBeyondTheToleranceStartsTheDwellOver) {
    open({.dwell = 300});
    auto* left = control<QPushButton>(left_id);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    point_at(left, {5, 5});
    QTest::qWait(150);
    // Started only after the first 150 ms. If the move did not start the dwell over, the click
    // would come some 150 ms from here and fail the check for 300.
    clock.start();
    point_at(left, {5 + 9, 5}); // 9 pixels: beyond the 8 of the tolerance
    ASSERT_TRUE(events_until([&] { return !pressed.empty(); }));
    EXPECT_GE(pressed[0], 300);
}

// Counts the paint events `widget` gets, and those of them that draw it pressed.
class paint_counter final : public QObject {
  public:
    explicit paint_counter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;
    int pressed = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the event before the widget handles it, so isDown() below is the state
        // about to be drawn. Returning false in both places lets the widget paint as usual.
        if (event->type() != QEvent::Paint) return false;
        ++count;
        const auto* button = qobject_cast<const QAbstractButton*>(watched);
        if (button && button->isDown()) ++pressed;
        return false;
    }
};

// A dwell's release follows its press at once: the key is drawn released, and without the
// mark, which is gone by then; never pressed on the way, a drawing that would not show.
TEST_F(Access, ADwellPressDrawsTheKeyOnceReleasedAndWithoutTheMark) {
    open({.dwell = 300});
    auto* left = control<QPushButton>(left_id);
    const paint_counter key(left);
    // Starts at 1, the value that fails, so the 0 expected below can only come from the slot
    // having looked at the moment of the click.
    std::size_t marks_at_press = 1;
    bool clicked = false;
    QObject::connect(left, &QAbstractButton::clicked, left, [&] {
        marks_at_press = all_of<access::dwell_bar>(left).size();
        clicked = true;
    });
    point_at(left);
    ASSERT_TRUE(events_until([&] { return clicked; }));
    EXPECT_GT(key.count, 0);
    EXPECT_EQ(key.pressed, 0);
    EXPECT_EQ(marks_at_press, 0u);
}

// Each step of the mark draws the mark alone: drawing the key under it again at every step is
// what made a dwell press cost more than a click.
TEST_F(Access, TheMarkGrowsAlongTheLowerEdgeWithoutDrawingTheControlAgain) {
    // Ten times the dwell of most other tests, so that the mark is still growing while its
    // successive widths are compared.
    open({.dwell = 3000});
    auto* left = control<QPushButton>(left_id);
    point_at(left);
    const std::vector<access::dwell_bar*> bars = all_of<access::dwell_bar>(left);
    ASSERT_EQ(bars.size(), 1u);
    access::dwell_bar* bar = bars[0];
    ASSERT_TRUE(events_until([&] { return bar->isVisible(); }));
    const QRect first = bar->geometry();
    EXPECT_GE(first.width(), 4) << "shows from the start";
    EXPECT_GE(first.height(), 4);
    EXPECT_TRUE(left->rect().contains(first));
    EXPECT_GT(first.top(), left->height() / 2) << "along the lower edge";

    ASSERT_TRUE(events_until([&] { return bar->width() > first.width(); }));
    // The counters go on only after the mark has grown once, which keeps the drawing caused by its
    // first appearance out of the count. From here on only a step of the mark should paint.
    const paint_counter key(left), mark(bar);
    const int grown = bar->width();
    // Waits for a paint of the mark as well as a greater width. Width alone could change before
    // anything is drawn, and a key count of 0 would then prove nothing.
    ASSERT_TRUE(events_until([&] { return bar->width() > grown && mark.count > 0; }));
    EXPECT_EQ(key.count, 0);
    EXPECT_EQ(bar->x(), first.x()) << "grows from the left end";
    EXPECT_EQ(bar->height(), first.height());
}

TEST_F(Access, OnlyEnabledButtonsRadioButtonsAndListEntriesAreDwelledOn) {
    open({.dwell = 300});
    // What is pointed at, and whether a dwell starts there.
    struct {
        const char* what;
        QWidget* widget;
        bool dwells;
    } cases[] = {
        {"a push button", control<QWidget>(right_id), true},
        {"a radio button", control<QWidget>(radio_id), true},
        {"a text field", control<QWidget>(edit_id), false},
        {"a label", control<QWidget>(label_id), false},
        {"a disabled button", control<QWidget>(off_id), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        point_at(c.widget);
        EXPECT_EQ(timers() > 0, c.dwells);
        EXPECT_EQ(all_of<access::dwell_bar>(c.widget).size(), c.dwells ? 1u : 0u);
        // This point lies off every control, so each case begins with no dwell left over from the
        // one before.
        point_at(window(), {1, 1});
        EXPECT_EQ(timers(), 0);
    }

    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE, 4, 72, 100, 80, dialog, list_id,
                             HINSTANCE{});
    for (const char* name : {"ONE.KMF", "TWO.KMF"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    auto* entries = control<QListWidget>(list_id);
    EXPECT_GE(entries->visualItemRect(entries->item(0)).height(), access::smallest_target)
        << "an entry as tall as a target to aim at";
    // Entry rectangles are in the viewport's coordinates, so the viewport is the widget to map
    // from. The second entry is aimed at because its index, 1, differs from both the first entry's
    // 0 and the -1 that LB_GETCURSEL gives when nothing is selected.
    point_at(entries->viewport(), entries->visualItemRect(entries->item(1)).center());
    ASSERT_TRUE(events_until([&] { return SendMessage(list, LB_GETCURSEL, 0, 0) == 1; }));
}

// The first press takes the dwell time and each later one the repeat time: at the earliest about
// 300, 500 and 700 ms after the pointer comes to rest.
TEST_F(Access, WithRepeatARestingPointerPressesAgainAfterTheRepeatTime) {
    open({.dwell = 300, .dwell_repeat = 200});
    auto* left = control<QPushButton>(left_id);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    clock.start();
    point_at(left);
    ASSERT_TRUE(events_until([&] { return pressed.size() >= 3; }));
    EXPECT_GE(pressed[0], 300);
    EXPECT_GE(pressed[1] - pressed[0], 200);
    EXPECT_GE(pressed[2] - pressed[1], 200);
}

TEST_F(Access, WithRepeatAModifierKeyIsPressedOnceAndNeverAgain) {
    open({.dwell = 300, .dwell_repeat = 200});
    // BS_NOREPEAT is what sets this button apart. It has the same id, 101, as the text field, so
    // it is reached through the handle returned here and not through control().
    const HWND made =
        CreateWindow("BUTTON", "Ctrl", push | BS_NOREPEAT, 4, 80, 60, 20, dialog, 101, HINSTANCE{});
    auto* ctrl = qobject_cast<QPushButton*>(screen.widget(made));
    ASSERT_TRUE(ctrl);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(ctrl, clock);
    clock.start();
    point_at(ctrl);
    ASSERT_TRUE(events_until([&] { return pressed.size() >= 1; }));
    // Long enough for three repeats of 200 ms after the first press, so a count still at 1 shows
    // that the repeat is off for this button.
    QTest::qWait(700);
    EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(Access, AClickCountsAsThePressTheDwellWaitsFor) {
    open({.dwell = 300});
    auto* left = control<QPushButton>(left_id);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    point_at(left);
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                      left->mapTo(window(), left->rect().center()));
    EXPECT_EQ(pressed.size(), 1u);
    // With no timer left the dwell cannot add a second press, so there is no need to wait and see.
    EXPECT_EQ(timers(), 0) << "the dwell on the clicked button is over";
}

TEST_F(Access, BandLiesBelowTheClientAreaAndClosesTheWindow) {
    open({.dwell = 300});
    RECT asked{}, after{};
    GetWindowRect(dialog, &asked);
    ASSERT_EQ(all_of<access::band>(window()).size(), 1u);
    const access::band* band = all_of<access::band>(window())[0];
    // Before a layout is read its buttons are as tall as the smallest target.
    const int height = access::band::height_for(access::smallest_target);
    EXPECT_EQ(band->geometry().top(), window()->height() - height);
    EXPECT_EQ(band->width(), window()->width());
    const std::vector<QAbstractButton*> buttons = band->buttons();
    ASSERT_EQ(buttons.size(), 1u) << "Pause belongs to the keyboard window only";
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Close"));
    GetWindowRect(dialog, &after);
    EXPECT_EQ(after.bottom - after.top, asked.bottom - asked.top)
        << "the program's numbers leave the band out";

    point_at(buttons[0]);
    closes.clear();
    MSG msg;
    // Close arrives as a queued message. GetMessage blocks through the dwell until it comes, and
    // IsDialogMessage then passes it to the dialog procedure, which records it.
    ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
    IsDialogMessage(dialog, &msg);
    EXPECT_EQ(closes.size(), 1u) << "the close box's message";
}

TEST_F(Access, TheBandsButtonsAreAsTallAsTheLayoutsKeysAndNoSmallerThanATarget) {
    const struct {
        int key_height, button_height;
    } cases[] = {{44, 44}, {20, access::smallest_target}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key_height);
        access::program_shape shape{keyboard_id, {arrow_id}};
        shape.key_height = [&c] { return c.key_height; };
        open({.dwell = 300}, keyboard_id, std::move(shape));
        const access::band* band = all_of<access::band>(window())[0];
        for (const QAbstractButton* button : band->buttons())
            EXPECT_EQ(button->height(), c.button_height) << button->text().toStdString();
        EXPECT_EQ(band->height(), access::band::height_for(c.button_height));
        // QRect::bottom() is top + height - 1, the last row inside the rectangle, hence the - 1
        // for a band that ends flush with the window.
        EXPECT_EQ(band->geometry().bottom(), window()->height() - 1);
    }
}

TEST_F(Access, BandIsDrawnAtTheWindowsFactor) {
    open({.dwell = 300}, keyboard_id);
    // Far larger than the screen, a key in its far corner: drawn scaled down, the band with it.
    SetWindowPos(dialog, HWND_TOP, 0, 0, 3200, 2400, SWP_NOZORDER);
    CreateWindow("BUTTON", "Far", WS_CHILD | WS_VISIBLE, 3000, 2200, 40, 30, dialog, 39,
                 HINSTANCE{});
    ASSERT_TRUE(events_until([&] { return window()->width() < 3200; }));
    // The scale the window was really drawn at: 1600 pixels wide, say, would give 1600 / 3200 =
    // 0.5 and a band half its usual height. The tolerance of 1 below allows for rounding to whole
    // pixels.
    const double factor = window()->width() / 3200.0;
    const access::band* band = all_of<access::band>(window()).at(0);
    EXPECT_NEAR(band->height(), access::band::height_for(access::smallest_target) * factor, 1);
    EXPECT_EQ(band->geometry().bottom(), window()->rect().bottom());
    for (const QAbstractButton* button : band->buttons())
        EXPECT_TRUE(band->rect().contains(button->geometry())) << button->text().toStdString();
    RECT kept{};
    GetWindowRect(dialog, &kept);
    EXPECT_EQ(kept.right - kept.left, 3200) << "the program's numbers stay its own";
}

// With dwell or scanning on, a dialog's push buttons and radio buttons are drawn tall enough to
// aim at, whatever is below them moved down and the dialog grown by as much: nothing overlaps
// that did not, nothing is cut off, and the other controls keep their size.
TEST_F(Access, ADialogsButtonsAreTallEnoughToAimAtAndTheDialogGrowsToHoldThem) {
    const int ids[] = {left_id, right_id, radio_id, label_id, edit_id, off_id};
    // Looks the widgets up anew through `dialog` on each call, so the same function measures the
    // plain dialog first and then each one opened with an access method. The results are in the
    // order of `ids`, which lets them be compared by index.
    const auto geometries = [&] {
        std::vector<QRect> found;
        for (int id : ids) found.push_back(screen.widget(GetDlgItem(dialog, id))->geometry());
        return found;
    };
    open({});
    const std::vector<QRect> plain = geometries();
    const QSize plain_size = window()->size();
    const struct {
        const char* name;
        access::settings chosen;
    } cases[] = {{"dwell", {.dwell = 300}}, {"scanning", {.scan = 300}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.chosen);
        const std::vector<QRect> now = geometries();
        // The band starts where the client area ends, so its y is the client height. Using the
        // whole window would count the band as growth and would let a control hidden behind it
        // pass as not cut off.
        const QRect client(0, 0, window()->width(), all_of<access::band>(window())[0]->y());
        EXPECT_EQ(window()->width(), plain_size.width());
        EXPECT_GT(client.height(), plain_size.height()) << "grown to hold the taller buttons";
        for (std::size_t i = 0; i < now.size(); ++i) {
            SCOPED_TRACE(ids[i]);
            if (qobject_cast<QAbstractButton*>(screen.widget(GetDlgItem(dialog, ids[i]))))
                EXPECT_GE(now[i].height(), access::smallest_target);
            else
                EXPECT_EQ(now[i].size(), plain[i].size());
            EXPECT_EQ(now[i].x(), plain[i].x());
            EXPECT_GE(now[i].y(), plain[i].y());
            EXPECT_TRUE(client.contains(now[i])) << "cut off";
            // Compares each pair once with the same pair in the plain dialog. Controls that
            // overlapped there may go on doing so; only a change is an error.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_EQ(now[i].intersects(now[j]), plain[i].intersects(plain[j]))
                    << "with " << ids[j];
        }
    }
}

// A button moved to be short is drawn as tall as it is laid out without an access method, and
// always among the keyboard's keys, whose sizes are the user's layout.
TEST_F(Access, ButtonsKeepTheirSizeWithoutAnAccessMethodAndInTheKeyboard) {
    const struct {
        access::settings chosen;
        int template_id, height;
    } cases[] = {{{}, dialog_id, 15},
                 {{.dwell = 300}, keyboard_id, 15},
                 {{.dwell = 300}, dialog_id, access::smallest_target}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.template_id);
        SCOPED_TRACE(c.chosen.dwell);
        open(c.chosen, c.template_id);
        SetWindowPos(GetDlgItem(dialog, left_id), HWND_TOP, 4, 6, 60, 15, SWP_NOZORDER);
        // Position and width come back as they were set in all three cases; only the height may be
        // raised.
        EXPECT_EQ(control<QPushButton>(left_id)->geometry(), QRect(4, 6, 60, c.height));
    }
}

TEST_F(Access, AMessageBoxHasABandWhoseCloseIsItsCloseBox) {
    open({.dwell = 300});
    const struct {
        UINT style;
        int answer; // what the box's close box gives
    } cases[] = {{MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_OK, IDOK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // Once the box is on screen the pointer rests on its band's "Close"; a box that stays
        // open fails the test instead of hanging it.
        QTimer poll;
        QDeadlineTimer deadline(patience_ms);
        bool pointed = false;
        // MessageBox does not return until the box is closed, so the pointer has to be moved from
        // a timer that fires inside the box's own event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            const std::vector<access::band*> bands = all_of<access::band>(box);
            // A timeout of 0 makes this a question rather than a wait, and the next tick asks
            // again. Once `pointed` is set, later ticks only watch the deadline.
            if (!pointed && bands.size() == 1 && QTest::qWaitForWindowExposed(box, 0)) {
                for (const QAbstractButton* button : box->buttons())
                    EXPECT_GE(button->height(), access::smallest_target)
                        << button->text().toStdString();
                QAbstractButton* close = bands[0]->buttons().back();
                QTest::mouseMove(box->windowHandle(), close->mapTo(box, close->rect().center()));
                pointed = true;
            } else if (deadline.hasExpired()) {
                ADD_FAILURE() << (pointed ? "Close did not close the box" : "no band in the box");
                // Ends the box's loop, so MessageBox returns and the test can go on to report the
                // failure.
                box->done(0);
            }
        });
        poll.start(5);
        EXPECT_EQ(MessageBox(dialog, "Save?", "Save", c.style), c.answer);
        EXPECT_TRUE(pointed);
    }
}

TEST_F(Access, PauseLeavesOnlyResumeToDwellOn) {
    open({.dwell = 300}, keyboard_id);
    const std::vector<QAbstractButton*> buttons = all_of<access::band>(window()).at(0)->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    QAbstractButton* pause = buttons[0];
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));
    point_at(pause);
    ASSERT_TRUE(events_until([&] { return pause->text() == QStringLiteral("Resume"); }));

    point_at(control<QWidget>(left_id));
    EXPECT_EQ(timers(), 0) << "paused: no dwell, no timer";
    // The pointer went to another control and back, which is needed here: resting on after a press
    // would not press the button a second time. It is the same button throughout with its text
    // changed, so the pointer to it stays good.
    point_at(pause);
    ASSERT_TRUE(events_until([&] { return pause->text() == QStringLiteral("Pause"); }));
    point_at(control<QWidget>(left_id));
    EXPECT_GT(timers(), 0);
}

// The first three keys have their centres at y = 10, 12 and 19 and form one row although their
// tops differ by up to 9. The next two centre at 40 and 41, the tall one at 80. The arrow key also
// centres at 10 but must not join the first row.
TEST(ScanGroups, RowsFollowTheCentresAndTheOwnRowComesLast) {
    QWidget window;
    // x, y, width, height of each button, and the row it belongs to
    struct {
        int x, y, w, h;
        int row;
        int id = 0;
    } keys[] = {
        {100, 0, 20, 20, 0},
        {0, 2, 20, 20, 0},
        {50, 9, 20, 20, 0}, // centres within 10 px
        {0, 30, 20, 20, 1},
        {40, 31, 60, 20, 1},
        {0, 60, 20, 40, 2},            // a tall key: a row
        {200, 0, 20, 20, 3, arrow_id}, // apart, whatever its place
    };
    std::vector<QPushButton*> made;
    for (const auto& k : keys) {
        auto* button = new QPushButton(&window);
        button->setGeometry(k.x, k.y, k.w, k.h);
        // The id is carried as a property, by which the arrow key can be told from the others,
        // whose id stays 0.
        button->setProperty(win::qt::id_property, k.id);
        made.push_back(button);
    }
    window.show();
    const std::vector<access::scan_group> rows = access::scan_groups(&window, true, {arrow_id});
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::vector<QWidget*>> expected(4);
    for (int row = 0; row < 4; ++row)
        for (std::size_t i = 0; i < made.size(); ++i)
            if (keys[i].row == row) expected[row].push_back(made[i]);
    // Row 0 is listed above out of order, at x = 100, 0 and 50, so the result must come from
    // position and not from the order of creation. The other rows are already listed from left to
    // right.
    std::ranges::sort(expected[0], {}, &QWidget::x);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        std::vector<QWidget*> got;
        for (const access::item& it : rows[row].items) got.push_back(it.control);
        EXPECT_EQ(got, expected[row]);
    }
}

// The names of the controls highlighted now, in Tab order.
std::vector<QString> highlighted(QWidget* window) {
    // A highlight is a scan_frame somewhere inside the button, so the names are found by looking
    // for frames. An empty list means that nothing is highlighted.
    std::vector<QString> names;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!all_of<access::scan_frame>(button).empty()) names.push_back(button->text());
    return names;
}

TEST_F(Access, ScanningGoesThreeTimesRoundThenStopsAndTheSwitchOnlyRestartsIt) {
    open({.scan = 300});
    // Left, Right, Position and the band's Close; the text field is no item.
    const std::vector<QString> order = {"Left", "Right", "Position", "Close"};
    // Records each newly highlighted control until scanning stops.
    const auto watch = [this] {
        std::vector<QString> seen;
        // The condition also does the recording: it runs on every poll and adds a name only when
        // it differs from the last one. That works because no two neighbours in the order are
        // alike, Close being followed by Left. The check that `seen` is not empty keeps the wait
        // from ending before the first highlight.
        EXPECT_TRUE(events_until([&] {
            const std::vector<QString> now = highlighted(window());
            if (!now.empty() && (seen.empty() || seen.back() != now.front()))
                seen.push_back(now.front());
            return now.empty() && timers() == 0 && !seen.empty();
        }));
        return seen;
    };
    std::vector<QString> expected;
    for (int pass = 0; pass < 3; ++pass)
        expected.insert(expected.end(), order.begin(), order.end());
    EXPECT_EQ(watch(), expected);

    // The mouse is the switch: the first press only starts the scan again, its first item held
    // one and a half steps.
    QElapsedTimer clock;
    auto* left = control<QPushButton>(left_id);
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    clock.start();
    // The point is off every control, since the switch acts wherever the pointer is. The first
    // item is then held for 1.5 x 300 = 450 ms, the bound checked below.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, {2, 2});
    EXPECT_EQ(highlighted(window()), std::vector<QString>{"Left"});
    ASSERT_TRUE(
        events_until([&] { return highlighted(window()) != std::vector<QString>{"Left"}; }));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_TRUE(pressed.empty());
}

TEST_F(Access, AWindowFilledAfterItShowsIsScannedFromItsFirstKey) {
    screen.use_access({.scan = 3000}, {empty_keyboard_id, {arrow_id}});
    // Does the steps of open() itself but without its wait for exposure. That wait would run the
    // event loop between showing the window and creating the key, and scanning has to meet both
    // together here.
    dialog = CreateDialog(RegisterModule(module), empty_keyboard_id, HWND{}, record_proc);
    ShowWindow(dialog, SW_SHOW);
    CreateWindow("BUTTON", "Left", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 4, 4, 60, 20, dialog,
                 left_id, HINSTANCE{});
    // Every highlight from the start on, until the key's is shown.
    std::vector<std::vector<QString>> seen;
    ASSERT_TRUE(events_until([&] {
        const std::vector<QString> now = highlighted(window());
        if (!now.empty() && (seen.empty() || seen.back() != now)) seen.push_back(now);
        return !seen.empty() && seen.back() == std::vector<QString>{"Left"};
    }));
    EXPECT_EQ(seen, (std::vector<std::vector<QString>>{{"Left"}})) << "nothing before the key";
}

TEST_F(Access, TheSwitchPressesTheHighlightedItemNotTheOneUnderThePointer) {
    open({.scan = 3000}); // a step no busy machine outlasts
    auto* left = control<QPushButton>(left_id);
    auto* right = control<QPushButton>(right_id);
    QElapsedTimer clock;
    const std::vector<qint64>& pressed = count_clicks(left, clock);
    bool right_pressed = false;
    QObject::connect(right, &QAbstractButton::clicked, right, [&] { right_pressed = true; });
    ASSERT_EQ(highlighted(window()), std::vector<QString>{"Left"});
    // The pointer is over Right while Left is highlighted, so the two ways of choosing a target
    // give different results.
    QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                      right->mapTo(window(), right->rect().center()));
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_FALSE(right_pressed);
    EXPECT_EQ(highlighted(window()), std::vector<QString>{"Left"}) << "scanning starts over";
}

TEST_F(Access, TheHighlightIsSelectedForAssistiveTechnologyAndTheFocusStays) {
    open({.scan = 300});
    auto* left = control<QPushButton>(left_id);
    auto* right = control<QPushButton>(right_id);
    QWidget* focus = QApplication::focusWidget();
    // Asks through the accessible interface, the same way a screen reader learns of the state. The
    // focus is noted beforehand and compared at the end, because the selection is to move from
    // Left to Right without it.
    const auto selected = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->state().selected;
    };
    ASSERT_TRUE(events_until([&] { return selected(left); }));
    EXPECT_FALSE(selected(right));
    ASSERT_TRUE(events_until([&] { return selected(right); }));
    EXPECT_FALSE(selected(left));
    EXPECT_EQ(QApplication::focusWidget(), focus) << "scanning moves no focus";
}

TEST(ScanSwitch, APressSoonAfterTheOneBeforeIsIgnoredByTheDisplaysClock) {
    access::scanner scanner(
        {.scan = 300}, {}, [](const QWidget*) { return 1.0; }, [] { return 0; });
    const struct {
        std::uint32_t time; // of the press, as the display gives it
        bool taken;
    } presses[] = {
        {1000, true}, {1100, false},                      // 100 ms after the one before
        {1250, true}, {1399, false},                      // 149 ms
        {1549, true}, {0xFFFFFFF0u, true}, {0x20, false}, // 48 ms across the clock's wrap
    };
    // The order matters, as every press is judged against earlier ones. 1399 comes 149 ms after
    // 1250 and is refused; 1549 comes 150 ms after 1399 and is taken. For the last, 0x20 -
    // 0xFFFFFFF0 in unsigned 32-bit arithmetic is 0x30, or 48, where a wider type would give a
    // huge negative difference.
    for (const auto& p : presses) {
        SCOPED_TRACE(p.time);
        EXPECT_EQ(scanner.debounced(p.time), p.taken);
    }
}

} // namespace

// The Qt screen against real widgets on Qt's offscreen platform: every driver call, read back
// from the widgets, and the user's doings on them read back through the window system.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/screen.hpp"
#include "platform/qt/sound.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

namespace {

using namespace win;

constexpr int dialog_id = 50;
// The ids link the template below to the widgets: control() looks them up, and WM_COMMAND carries
// them back in the low word of wParam.
constexpr int push_id = 10, radio_a = 36, radio_b = 37, text_id = 48, label_id = 12, edit_id = 101,
              list_id = 102;

// A dialog holding one control of each class the program uses (sizes in dialog units).
constexpr dialog_item_template items[] = {
    {"BUTTON", "7  &&", push_id, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 4, 4, 40, 14},
    {"BUTTON", "Position", radio_a, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 20, 50, 10},
    {"BUTTON", "Size", radio_b, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 32, 50, 10},
    {"BorStatic", "", text_id, WS_CHILD | WS_VISIBLE | WS_BORDER | 0x10C0, 60, 4, 80, 20},
    {"STATIC", "&Name && more", label_id, WS_CHILD | WS_VISIBLE, 60, 28, 80, 10},
    {"EDIT", ".KMF", edit_id, WS_CHILD | WS_VISIBLE | WS_BORDER, 60, 40, 80, 12},
};
// The caption is in Windows-1252, where \xE9 is é and \xA3 is £; the widgets must show it
// converted to Unicode.
constexpr dialog_template dialogs[] = {
    {dialog_id, "BorDlg_Gray", "Caf\xE9 \xA3", WS_POPUP | WS_CAPTION | WS_SYSMENU, "MS Sans Serif",
     8, 20, 30, 160, 120, items},
};

// Shared by the whole program because record_proc is a plain function without access to the
// fixture. SetUp empties it before each dialog is made.
std::vector<std::pair<UINT, WPARAM>> seen; // what the dialog procedure got

// Leaves out WM_INITDIALOG, which belongs to creating the dialog and not to the user's doings. Of
// wParam it keeps the low 16 bits, the control id in WM_COMMAND, so that entries compare without
// the notification code above them.
BOOL record_proc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_INITDIALOG) seen.emplace_back(message, wParam & 0xFFFF);
    return TRUE;
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The window's outer rectangle: its client area and the frame the platform puts around it.
QRect frame_of(const QWidget* window) {
    // Needs a window that already has its native handle; for a child widget or one never shown,
    // windowHandle() may be null.
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

// Hands the next message box to `user` once it is on screen. A box that never comes, or that
// the user leaves open, fails the test instead of hanging it.
void answer_next_box(std::function<void(QMessageBox*)> user) {
    // Must be called before MessageBox, which does not return until the box is gone; the timer
    // fires inside the box's own event loop. The timer has no parent and frees itself with
    // deleteLater, since it is still emitting its signal when the decision falls.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, user, answered = false, ticks = 0]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!answered && box && box->isVisible()) {
            // Set before `user` runs, so that a timeout arriving during its key presses cannot
            // hand it the same box twice.
            answered = true;
            ticks = 0;
            user(box);
            return;
        }
        if (answered && !box) return poll->deleteLater();
        // At 5 ms a tick, 400 ticks are about two seconds. The count starts anew once the box is
        // answered, so waiting for it and waiting for it to close each get the full time.
        if (++ticks < 400) return;
        ADD_FAILURE() << (answered ? "the message box stayed open" : "no message box came");
        if (box) box->done(0);
        poll->deleteLater();
    });
    poll->start(5);
}

// Builds the dialog on a real Qt screen for each test. Input aimed at a widget becomes a message
// in the window system's queue, and the program's reaction shows only after dispatch_next has
// taken it. Picks in a list and typed text are read back without that step.
class QtDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        reset();
        seen.clear();
        instance = RegisterModule(module);
        dialog = CreateDialog(instance, dialog_id, HWND{}, record_proc);
        ShowWindow(dialog, SW_SHOW);
        // A failed assertion here makes GoogleTest skip the test body, so no test runs on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        let_events_run();
    }

    // The platform's answers (exposure, the frame, moves) arrive as events.
    static void let_events_run() {
        // Handling one event can post another, which only a later round delivers.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void TearDown() override { reset(); }

    template <class W>
    W* control(int id) {
        // Gives null when the widget is not of class W, so a test that uses the result directly
        // also relies on the class the driver chose.
        return qobject_cast<W*>(screen.widget(GetDlgItem(dialog, id)));
    }
    QWidget* window() { return screen.widget(dialog); }

    // Lets the program take the next input as its runner does: one message, dispatched.
    void dispatch_next() {
        MSG msg;
        // A failure ends only this function, not the test that called it. Exactly one message is
        // taken, so a test calls this once for each input it makes.
        ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
        IsDialogMessage(dialog, &msg);
    }

    // Lives as long as the fixture, so TearDown's reset still runs while the screen and the
    // module's tables exist.
    win::qt::screen screen;
    module_resources module{dialogs, resources::bitmaps()};
    HINSTANCE instance;
    HWND dialog;
};

TEST_F(QtDriver, DialogIsATopLevelWindowWithItsFrameAtTheRecordsPlace) {
    RECT rect;
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_TRUE(window()->isWindow());
    // The pixels follow from 6/4 across and 13/8 down, rounded down: 20 gives 30, 30 gives 48
    // (48.75), 160 gives 240 and 120 gives 195. The result is the outer size, frame included.
    EXPECT_EQ(frame_of(window()), QRect(30, 48, 240, 195)); // 20,30 160x120 dlu
    EXPECT_EQ(window()->windowTitle(), utf8("Café £"));
    EXPECT_EQ(window()->palette().color(QPalette::Window), QColor(192, 192, 192));

    SetWindowPos(dialog, HWND_TOP, 100, 110, 300, 200, 0);
    let_events_run();
    EXPECT_EQ(frame_of(window()), QRect(100, 110, 300, 200));
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    // RECT holds edges where QRect holds a size: 100 + 300 is 400 and 110 + 200 is 310.
    EXPECT_EQ(rect, (RECT{100, 110, 400, 310}));
}

TEST_F(QtDriver, ControlsSitAtTheirPixelPlaceInTheClientArea) {
    // The same units as for the dialog: 4,4 becomes 6,6 (6.5 down) and 40x14 becomes 60x22 (22.75
    // down).
    EXPECT_EQ(control<QPushButton>(push_id)->geometry(), QRect(6, 6, 60, 22));
    // CreateWindow takes pixels, not dialog units, so these numbers must arrive unchanged. The
    // place counts from the client area, without the frame.
    HWND made =
        CreateWindow("BUTTON", "Q", WS_CHILD | WS_VISIBLE, 120, 140, 35, 29, dialog, 38, instance);
    ASSERT_TRUE(made);
    QWidget* key = screen.widget(made);
    EXPECT_EQ(key->parentWidget(), window());
    EXPECT_EQ(key->geometry(), QRect(120, 140, 35, 29));
    SetWindowPos(made, HWND_TOP, 5, 6, 40, 30, SWP_NOZORDER);
    EXPECT_EQ(key->geometry(), QRect(5, 6, 40, 30));
}

TEST_F(QtDriver, TextsAreShownInUtf8WithTheMnemonicRuleWhereItApplies) {
    struct {
        int id;
        const char* set; // Windows-1252
        const char* shown;
    } cases[] = {
        {push_id, "7  &&", "7  &&"}, // a button shows "7  &": Qt's rule is the same
        {push_id, "\xA3", "£"},
        {label_id, "&Name && more", "Name & more"},
        {text_id, "a&b \xA3\xAC\n2", "a&b £¬\n2"}, // the typed text is shown as typed
        {edit_id, "\xA3.KMF", "£.KMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(SetDlgItemText(dialog, c.id, c.set));
        QWidget* w = screen.widget(GetDlgItem(dialog, c.id));
        // A missing widget is null, fails all three casts and ends in the failure below, so it
        // cannot pass unnoticed.
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            EXPECT_EQ(button->text(), utf8(c.shown));
        else if (auto* label = qobject_cast<QLabel*>(w))
            EXPECT_EQ(label->text(), utf8(c.shown));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            EXPECT_EQ(edit->text(), utf8(c.shown));
        else
            ADD_FAILURE() << "no widget";
    }
    // By default a QLabel guesses whether its text is markup; plain text keeps typed characters
    // such as < from being taken as tags.
    EXPECT_EQ(control<QLabel>(text_id)->textFormat(), Qt::PlainText);
}

TEST_F(QtDriver, VisibilityFollowsShowWindow) {
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(control<QPushButton>(push_id)->isVisible());
    ShowWindow(GetDlgItem(dialog, push_id), SW_HIDE);
    // Checked while the dialog is shown, because isVisible() is false for any child of a hidden
    // window.
    EXPECT_FALSE(control<QPushButton>(push_id)->isVisible());
    ShowWindow(dialog, SW_HIDE);
    EXPECT_FALSE(window()->isVisible());
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(window()->isVisible());
    // Showing the dialog again must not bring back a control that was hidden by itself.
    EXPECT_FALSE(control<QPushButton>(push_id)->isVisible());
}

TEST_F(QtDriver, RadioButtonsShowTheCheckTheWindowSystemKeeps) {
    QRadioButton* a = control<QRadioButton>(radio_a);
    QRadioButton* b = control<QRadioButton>(radio_b);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isChecked());
    // Qt would check the button at once by itself. The driver must hold that back: the click only
    // queues a message, and the window system's state decides what the widget shows.
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_FALSE(a->isChecked()) << "checked before the program took the click";
    dispatch_next();
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(SendMessage(GetDlgItem(dialog, radio_a), BM_GETCHECK, 0, 0), BST_CHECKED);

    QTest::mouseClick(a, Qt::LeftButton); // again: stays checked, as the program keeps it
    dispatch_next();
    EXPECT_TRUE(a->isChecked());

    // The two automatic radio buttons form one group, so checking this one must clear the other.
    QTest::mouseClick(b, Qt::LeftButton);
    dispatch_next();
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(b->isChecked());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, radio_b}));
}

TEST_F(QtDriver, ListEntriesAndTheUsersPick) {
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 23, 10, 105, 180,
                             dialog, list_id, instance);
    // The pattern is meant to match no file, so the list holds just the three entries added next.
    ASSERT_TRUE(DlgDirList(dialog, "*.NONE-SUCH", list_id, 0, DDL_READWRITE));
    for (const char* name : {"A.KMF", "\xA3.KMF", "Z.KMF"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    auto* widget = qobject_cast<QListWidget*>(screen.widget(list));
    ASSERT_EQ(widget->count(), 3);
    EXPECT_EQ(widget->item(1)->text(), utf8("£.KMF"));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the list widget around it.
    const QRect row = widget->visualItemRect(widget->item(1));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, row.center());
    // The pick counts at once, without a message being dispatched first.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    std::string picked;
    DlgDirSelect(dialog, picked, list_id);
    EXPECT_EQ(picked, "\xA3.KMF");

    // The other direction: a selection made by the program must move the widget's current row.
    SendMessage(list, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(widget->currentRow(), 2);
}

TEST_F(QtDriver, EditFieldTextTypedByTheUserIsReadBackInWindows1252) {
    QLineEdit* edit = control<QLineEdit>(edit_id);
    edit->setFocus();
    // The field starts with ".KMF" from the template; with the cursor at 0 the typed text lands
    // before it.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, utf8("MY£"));
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 13), "MY\xA3.KMF");
    // The limit counts Windows-1252 bytes and includes the terminator: 4 leaves room for M, Y and
    // the one-byte £. Counted in UTF-8, where £ takes two bytes, the text would be cut earlier.
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 4), "MY\xA3");
}

TEST_F(QtDriver, BitmapButtonShowsItsPictureAtThePicturesSize) {
    struct {
        int id;
        QSize size;
    } cases[] = {{30, {33, 20}}, {31, {20, 33}}, {32, {33, 20}}, {33, {20, 33}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Width and height are given as 0, so the size checked below can come only from the
        // bitmap. The buttons pile up at one place, which does no harm: QTest sends the click
        // straight to the widget it is given.
        HWND arrow = CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 0, 0,
                                  dialog, c.id, instance);
        QWidget* button = screen.widget(arrow);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->size(), c.size);
        const QImage shown = button->grab().toImage();
        // The centre has to be clearly red, which shows that the picture is drawn; the corner has
        // to match the dialog's grey background.
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_GT(middle.red(), 150);
        EXPECT_LT(middle.green(), 80);
        const QColor corner = shown.pixelColor(0, 0);
        EXPECT_EQ(corner, QColor(192, 192, 192));
        QTest::mouseClick(button, Qt::LeftButton);
        dispatch_next();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, WPARAM(c.id)}));
    }
}

TEST_F(QtDriver, CloseBoxEnterAndEscapeReachTheDialog) {
    QPushButton* button = control<QPushButton>(push_id);
    button->setFocus();
    // Return presses the focused button and Escape stands for IDCANCEL, although the dialog has no
    // control with that id.
    QTest::keyClick(button, Qt::Key_Return);
    dispatch_next();
    QTest::keyClick(button, Qt::Key_Escape);
    dispatch_next();
    QTest::keyClick(button, Qt::Key_Space);
    dispatch_next();
    // Qt would normally hide the window here. The driver turns the request into WM_CLOSE, and as
    // record_proc only notes the message, the window stays.
    window()->close();
    dispatch_next();
    EXPECT_TRUE(window()->isVisible()) << "the program decides whether the window goes";
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_COMMAND, push_id}, {WM_COMMAND, IDCANCEL}, {WM_COMMAND, push_id}, {WM_CLOSE, 0}};
    // Compares the whole list, so an extra or doubled message fails as well as a missing one.
    EXPECT_EQ(seen, expected);
}

TEST_F(QtDriver, MessageBoxIsModalAndAnsweredByTheUser) {
    struct {
        UINT style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        // Return takes the default button, Yes. Escape answers No in a yes/no box, but OK in a box
        // whose only button is OK.
        int key; // what the user presses
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         Qt::Key_Return, IDYES},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         Qt::Key_N, IDNO},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         Qt::Key_Escape, IDNO},
        {MB_OK | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Ok, Qt::Key_Return, IDOK},
        {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, Qt::Key_Escape, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // Shows that the checks inside the callback really ran; without it, a box that never came
        // to `user` would leave them silently undone.
        bool looked = false;
        answer_next_box([&](QMessageBox* box) {
            looked = true;
            // The leading spaces and trailing line ends must arrive untouched.
            EXPECT_EQ(box->text(), utf8("     Save £?\n\n"));
            EXPECT_EQ(box->windowTitle(), utf8("Sav£"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->parentWidget(), window());
            // The letter goes with Alt, as the mnemonic of the No button.
            if (c.key == Qt::Key_N)
                QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
            else
                QTest::keyClick(box, Qt::Key(c.key));
        });
        EXPECT_EQ(MessageBox(dialog, "     Save \xA3?\n\n", "Sav\xA3", c.style), c.answer);
        EXPECT_TRUE(looked);
    }
}

TEST_F(QtDriver, ClipboardHoldsOnlyTheTextInUtf8) {
    // Fills the clipboard with two formats first. If the old HTML stayed beside the new text, a
    // program that prefers HTML would paste the outdated content. The clipboard takes ownership of
    // this object.
    auto* richer = new QMimeData;
    richer->setHtml("<b>older</b>");
    richer->setText("older");
    QGuiApplication::clipboard()->setMimeData(richer);

    char text[] = "\xA3\xAC a&b\nc";
    ASSERT_TRUE(OpenClipboard(dialog));
    // A movable block is known by its handle, and GlobalLock gives the pointer to write through.
    // After SetClipboardData the block belongs to the clipboard, so the test does not free it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 1024);
    lstrcpyn(static_cast<char*>(GlobalLock(block)), text, 1024);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();

    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), utf8("£¬ a&b\nc"));
    EXPECT_FALSE(now->hasHtml());
}

TEST_F(QtDriver, WindowStoredOffEveryScreenIsMovedOntoTheNearest) {
    const QRect screen_area = QGuiApplication::primaryScreen()->availableGeometry();
    struct {
        int x, y;
        bool moved;
    } cases[] = {{-5000, 40, true}, {40, 9000, true}, {700, 550, false}, {30, 40, false}};
    for (const auto& c : cases) {
        // Packs both coordinates into one number for the failure message: 40 and 9000 read as
        // 4009000.
        SCOPED_TRACE(c.x * 100000 + c.y);
        SetWindowPos(dialog, HWND_TOP, c.x, c.y, 200, 100, SWP_NOZORDER);
        let_events_run();
        const QRect frame = frame_of(window());
        EXPECT_EQ(frame.size(), QSize(200, 100));
        if (c.moved) {
            EXPECT_TRUE(screen_area.contains(frame)) << frame.x() << "," << frame.y();
        } else {
            // Compares the corner alone: a window that is left where it was put need not lie
            // wholly on the screen.
            EXPECT_EQ(frame.topLeft(), QPoint(c.x, c.y));
        }
    }
}

TEST_F(QtDriver, WaitingEndsWithInputOrWhenTheProgramMustQuit) {
    // The click is scheduled beforehand because wait_for_input blocks; it has to arrive from
    // within the wait.
    QTimer::singleShot(10,
                       [&] { QTest::mouseClick(control<QPushButton>(push_id), Qt::LeftButton); });
    EXPECT_TRUE(screen.wait_for_input());
    dispatch_next();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<UINT, WPARAM>{WM_COMMAND, push_id}));

    QTimer::singleShot(10, [&] { screen.quit(); });
    MSG msg;
    // Quitting shows as -1, distinct from the TRUE of a delivered message. After it MessageBox
    // must answer IDNO by itself: nobody is set up here to answer a box, so one that opened would
    // hang the test.
    EXPECT_EQ(GetMessage(&msg, HWND{}, 0, 0), -1);
    EXPECT_EQ(MessageBox(dialog, "Save?", "Save", MB_YESNO), IDNO) << "no box once quitting";
}

TEST_F(QtDriver, AskedToEndWhileAMessageBoxWaitsTheBoxGoesUnanswered) {
    // Quits from inside the box's own event loop without pressing a button. The box must close by
    // itself and count as No; if it stayed open, the polling timer would fail the test and close
    // it.
    answer_next_box([&](QMessageBox*) { screen.quit(); });
    EXPECT_EQ(MessageBox(dialog, "Save?", "Save", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtDriver, DestroyedWindowsLoseTheirWidgets) {
    // A QPointer turns null when its object is deleted. No events are run after DestroyWindow, so
    // the widgets must be gone as soon as it returns.
    QPointer<QWidget> button = control<QPushButton>(push_id);
    QPointer<QWidget> shown = window();
    DestroyWindow(dialog);
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(screen.widget(dialog), nullptr);
}

TEST(QtSound, WithoutAServerSoundIsSilentAndQuiet) {
    // Has to be set before the player is made, so that no sound server running on the machine is
    // found.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse-socket");
    ::testing::internal::CaptureStderr();
    bool played = true;
    {
        // The inner scope destroys the player before stderr is read, so whatever it prints while
        // shutting down is caught too.
        win::qt::sound_player player;
        played = player.play(std::string(VK_RESOURCES) + "/KEYHIT.WAV");
        // The call stands left of ||, so the second attempt runs whatever the first returned;
        // `played` ends false only if both failed.
        played = player.play(std::string(VK_RESOURCES) + "/KEYHIT.WAV") || played;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(played);
    qunsetenv("PULSE_SERVER");
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform when it is constructed. A
    // platform already chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Outlives all tests, since no widget may exist without it. It also takes Qt's own options out
    // of argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

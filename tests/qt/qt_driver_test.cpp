// The Qt screen against real widgets on Qt's offscreen platform: every driver call, read back
// from the widgets, and the user's doings on them read back through the window system.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/conversions.hpp"
#include "platform/qt/screen.hpp"
#include "platform/qt/sound.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"

namespace {

using namespace win;

constexpr int dialog_id = 50;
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
constexpr dialog_template dialogs[] = {
    {dialog_id, "BorDlg_Gray", "Caf\xE9 \xA3", WS_POPUP | WS_CAPTION | WS_SYSMENU, "MS Sans Serif",
     8, 20, 30, 160, 120, items},
};

std::vector<std::pair<UINT, WPARAM>> seen; // what the dialog procedure got

BOOL record_proc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_INITDIALOG) seen.emplace_back(message, wParam & 0xFFFF);
    return TRUE;
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// A font's base units as the original window system took them: the average width of the
// letters, rounded, and the height of a line.
base_units units_of(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// The window's outer rectangle: its client area and the frame the platform puts around it.
QRect frame_of(const QWidget* window) {
    return window->geometry().marginsAdded(window->windowHandle()->frameMargins());
}

// How long a test waits for what the platform does: the time only bounds a failure, so it is
// generous for a machine busy with tests side by side.
constexpr int patience_ms = 30000;

// The platform tells what became of a window (exposure, its frame, a move) through events: runs
// the event loop until `holds()` does. The test then says what it expected.
void events_until(const std::function<bool()>& holds) {
    static_cast<void>(QTest::qWaitFor(holds, patience_ms));
}

// The colour most opaque pixels of `picture` have; none for a picture without any.
QColor main_colour(const QPixmap& picture) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
    const auto most = std::ranges::max_element(
        counts, [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor(most->first);
}

// The colours of `image`, each once.
std::set<QRgb> colours_of(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours;
}

// Where the platform places a window: its frame wholly on its screen.
bool on_its_screen(const QWidget* window) {
    return window->screen()->availableGeometry().contains(frame_of(window));
}

// Hands the next message box to `user` once it is on screen and active, so that keys reach it.
// A box that never comes, or that the user leaves open, fails the test instead of hanging it.
void answer_next_box(std::function<void(QMessageBox*)> user) {
    auto* poll = new QTimer;
    QObject::connect(
        poll, &QTimer::timeout,
        [poll, user, answered = false, deadline = QDeadlineTimer(patience_ms)]() mutable {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!answered && box && box->isVisible() && box->isActiveWindow()) {
                answered = true;
                deadline = QDeadlineTimer(patience_ms);
                user(box);
                return;
            }
            if (answered && !box) return poll->deleteLater();
            if (!deadline.hasExpired()) return;
            ADD_FAILURE() << (answered ? "the message box stayed open"
                                       : "no active message box came");
            if (box) box->done(0);
            poll->deleteLater();
        });
    poll->start(5);
}

class QtDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        reset();
        seen.clear();
        instance = RegisterModule(module);
        dialog = CreateDialog(instance, dialog_id, HWND{}, record_proc);
        ShowWindow(dialog, SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window(), patience_ms));
    }
    void TearDown() override { reset(); }

    template <class W>
    W* control(int id) {
        return qobject_cast<W*>(screen.widget(GetDlgItem(dialog, id)));
    }
    QWidget* window() { return screen.widget(dialog); }

    // Lets the program take the next input as its runner does: one message, dispatched.
    void dispatch_next() {
        MSG msg;
        ASSERT_EQ(GetMessage(&msg, HWND{}, 0, 0), TRUE);
        IsDialogMessage(dialog, &msg);
    }

    win::qt::screen screen;
    module_resources module{dialogs, resources::bitmaps()};
    HINSTANCE instance;
    HWND dialog;
};

TEST_F(QtDriver, DialogIsATopLevelWindowWithItsFrameAtTheRecordsPlace) {
    RECT rect;
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_TRUE(window()->isWindow());
    // The template gives the client area, 20,30 160x120 dlu in the base units of the
    // window's font; the platform's frame goes around it.
    const base_units units = units_of(window()->font());
    EXPECT_EQ(window()->geometry(),
              QRect(20 * units.x / 4, 30 * units.y / 8, 160 * units.x / 4, 120 * units.y / 8));
    EXPECT_NE(frame_of(window()), window()->geometry()) << "the offscreen platform draws a frame";
    EXPECT_EQ(window()->windowTitle(), utf8("Café £"));
    EXPECT_EQ(window()->palette().color(QPalette::Window), QColor(192, 192, 192));

    SetWindowPos(dialog, HWND_TOP, 100, 110, 300, 200, 0);
    events_until([&] { return frame_of(window()) == QRect(100, 110, 300, 200); });
    EXPECT_EQ(frame_of(window()), QRect(100, 110, 300, 200));
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect, (RECT{100, 110, 400, 310}));
}

TEST_F(QtDriver, ControlsSitAtTheirPixelPlaceInTheClientArea) {
    const base_units units = units_of(window()->font());
    EXPECT_EQ(control<QPushButton>(push_id)->geometry(),
              QRect(4 * units.x / 4, 4 * units.y / 8, 40 * units.x / 4, 14 * units.y / 8));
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
        {text_id, "<b>x</b>", "<b>x</b>"},
        {edit_id, "\xA3.KMF", "£.KMF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(SetDlgItemText(dialog, c.id, c.set));
        QWidget* w = screen.widget(GetDlgItem(dialog, c.id));
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            EXPECT_EQ(button->text(), utf8(c.shown));
        else if (auto* label = qobject_cast<QLabel*>(w))
            EXPECT_EQ(label->text(), utf8(c.shown));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            EXPECT_EQ(edit->text(), utf8(c.shown));
        else if (auto* view = qobject_cast<QPlainTextEdit*>(w))
            EXPECT_EQ(view->toPlainText(), utf8(c.shown));
        else
            ADD_FAILURE() << "no widget";
    }
}

TEST_F(QtDriver, VisibilityFollowsShowWindow) {
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(control<QPushButton>(push_id)->isVisible());
    ShowWindow(GetDlgItem(dialog, push_id), SW_HIDE);
    EXPECT_FALSE(control<QPushButton>(push_id)->isVisible());
    ShowWindow(dialog, SW_HIDE);
    EXPECT_FALSE(window()->isVisible());
    ShowWindow(dialog, SW_SHOW);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(control<QPushButton>(push_id)->isVisible());
}

TEST_F(QtDriver, RadioButtonsShowTheCheckTheWindowSystemKeeps) {
    QRadioButton* a = control<QRadioButton>(radio_a);
    QRadioButton* b = control<QRadioButton>(radio_b);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isChecked());
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_FALSE(a->isChecked()) << "checked before the program took the click";
    dispatch_next();
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(SendMessage(GetDlgItem(dialog, radio_a), BM_GETCHECK, 0, 0), BST_CHECKED);

    QTest::mouseClick(a, Qt::LeftButton); // again: stays checked, as the program keeps it
    dispatch_next();
    EXPECT_TRUE(a->isChecked());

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
    ASSERT_TRUE(DlgDirList(dialog, "*.NONE-SUCH", list_id, 0, DDL_READWRITE));
    for (const char* name : {"A.KMF", "\xA3.KMF", "Z.KMF"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    auto* widget = qobject_cast<QListWidget*>(screen.widget(list));
    ASSERT_EQ(widget->count(), 3);
    EXPECT_EQ(widget->item(1)->text(), utf8("£.KMF"));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);

    const QRect row = widget->visualItemRect(widget->item(1));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    std::string picked;
    DlgDirSelect(dialog, picked, list_id);
    EXPECT_EQ(picked, "\xA3.KMF");

    SendMessage(list, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(widget->currentRow(), 2);
}

TEST_F(QtDriver, EditFieldTextTypedByTheUserIsReadBackInWindows1252) {
    QLineEdit* edit = control<QLineEdit>(edit_id);
    edit->setFocus();
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, utf8("MY£"));
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 13), "MY\xA3.KMF");
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 4), "MY\xA3");
}

TEST_F(QtDriver, BitmapButtonShowsItsPictureAtThePicturesSize) {
    struct {
        int id;
        QSize size;
    } cases[] = {{30, {33, 20}}, {31, {20, 33}}, {32, {33, 20}}, {33, {20, 33}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        HWND arrow = CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 0, 0,
                                  dialog, c.id, instance);
        QWidget* button = screen.widget(arrow);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->size(), c.size);
        const QImage shown = button->grab().toImage();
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
    QTest::keyClick(button, Qt::Key_Return);
    dispatch_next();
    QTest::keyClick(button, Qt::Key_Escape);
    dispatch_next();
    QTest::keyClick(button, Qt::Key_Space);
    dispatch_next();
    window()->close();
    dispatch_next();
    EXPECT_TRUE(window()->isVisible()) << "the program decides whether the window goes";
    QTest::keyClick(button, Qt::Key_F4, Qt::AltModifier); // no window manager here
    dispatch_next();
    EXPECT_TRUE(window()->isVisible());
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_COMMAND, push_id},
                                                           {WM_COMMAND, IDCANCEL},
                                                           {WM_COMMAND, push_id},
                                                           {WM_CLOSE, 0},
                                                           {WM_CLOSE, 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(QtDriver, MessageBoxIsModalAndAnsweredByTheUser) {
    const QColor blue(20, 90, 210), yellow(250, 206, 20);
    struct {
        UINT style;
        QColor icon; // the colour most of its icon is in; none for no icon
        QMessageBox::StandardButtons buttons;
        int key; // what the user presses
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, blue, QMessageBox::Yes | QMessageBox::No, Qt::Key_Return,
         IDYES},
        {MB_YESNO | MB_ICONQUESTION, blue, QMessageBox::Yes | QMessageBox::No, Qt::Key_N, IDNO},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, yellow, QMessageBox::Yes | QMessageBox::No,
         Qt::Key_Return, IDNO},
        {MB_YESNO | MB_ICONQUESTION, blue, QMessageBox::Yes | QMessageBox::No, Qt::Key_Escape,
         IDNO},
        {MB_YESNO | MB_ICONQUESTION, blue, QMessageBox::Yes | QMessageBox::No, Qt::Key_F4,
         IDNO}, // Alt+F4: its close box
        {MB_OK | MB_ICONEXCLAMATION, yellow, QMessageBox::Ok, Qt::Key_Return, IDOK},
        {MB_OK, {}, QMessageBox::Ok, Qt::Key_Escape, IDOK},
        {MB_OK, {}, QMessageBox::Ok, Qt::Key_F4, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        bool looked = false;
        answer_next_box([&](QMessageBox* box) {
            looked = true;
            EXPECT_EQ(box->text(), utf8("     Save £?\n\n"));
            EXPECT_EQ(box->windowTitle(), utf8("Sav£"));
            EXPECT_EQ(main_colour(box->iconPixmap()), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            EXPECT_EQ(box->parentWidget(), window());
            if (c.key == Qt::Key_N || c.key == Qt::Key_F4)
                QTest::keyClick(box, Qt::Key(c.key), Qt::AltModifier);
            else
                QTest::keyClick(box, Qt::Key(c.key));
        });
        EXPECT_EQ(MessageBox(dialog, "     Save \xA3?\n\n", "Sav\xA3", c.style), c.answer);
        EXPECT_TRUE(looked);
    }
}

TEST_F(QtDriver, ClipboardHoldsOnlyTheTextInUtf8) {
    auto* richer = new QMimeData;
    richer->setHtml("<b>older</b>");
    richer->setText("older");
    QGuiApplication::clipboard()->setMimeData(richer);

    char text[] = "\xA3\xAC a&b\nc";
    ASSERT_TRUE(OpenClipboard(dialog));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 1024);
    lstrcpyn(static_cast<char*>(GlobalLock(block)), text, 1024);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();

    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), utf8("£¬ a&b\nc"));
    EXPECT_FALSE(now->hasHtml());
}

// A window off its screen, wholly or in part, is moved onto it as far as it has to; the
// program still reads the place it gave.
TEST_F(QtDriver, WindowOffItsScreenIsMovedOntoItWhileItsPlaceStays) {
    const QRect screen_area = QGuiApplication::primaryScreen()->availableGeometry();
    struct {
        int x, y;
        QPoint shown; // where the frame is drawn
    } cases[] = {
        {-5000, 40, {0, 40}},
        {40, 9000, {40, screen_area.height() - 100}},
        {screen_area.width() - 100, 50, {screen_area.width() - 200, 50}},
        {30, 40, {30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 100000 + c.y);
        SetWindowPos(dialog, HWND_TOP, c.x, c.y, 200, 100, SWP_NOZORDER);
        events_until([&] { return frame_of(window()) == QRect(c.shown, QSize(200, 100)); });
        EXPECT_EQ(frame_of(window()), QRect(c.shown, QSize(200, 100)));
        RECT rect;
        ASSERT_TRUE(GetWindowRect(dialog, &rect));
        EXPECT_EQ(rect, (RECT{c.x, c.y, c.x + 200, c.y + 100}));
    }
}

// Too large for its screen, a window is drawn scaled down, its controls, texts and pictures
// with it; the program goes on working in its own pixels.
TEST_F(QtDriver, WindowLargerThanItsScreenIsDrawnScaledInTheProgramsPixels) {
    const QRect screen_area = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = window()->windowHandle()->frameMargins();
    const QRect button_before = control<QPushButton>(push_id)->geometry();
    const int font_before = window()->font().pixelSize();
    // Twice what the screen holds: cut to the screen while its controls fit in it, drawn at half
    // its size once one reaches its far corner.
    const QSize twice = screen_area.size().shrunkBy(frame) * 2;
    const QSize large = twice.grownBy(frame);
    SetWindowPos(dialog, HWND_TOP, 10, 20, large.width(), large.height(), SWP_NOZORDER);
    HWND key =
        CreateWindow("BUTTON", "Q", WS_CHILD | WS_VISIBLE, 100, 60, 40, 30, dialog, 38, instance);
    HWND arrow =
        CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE, 200, 60, 0, 0, dialog, 30, instance);
    events_until([&] { return frame_of(window()) == screen_area; });
    EXPECT_EQ(frame_of(window()), screen_area);
    EXPECT_EQ(screen.widget(key)->geometry(), QRect(100, 60, 40, 30)) << "cut, not scaled";
    CreateWindow("BUTTON", "Far", WS_CHILD | WS_VISIBLE, twice.width() - 40, twice.height() - 30,
                 40, 30, dialog, 39, instance);
    events_until([&] { return screen.widget(key)->width() == 20; });

    EXPECT_EQ(frame_of(window()), screen_area);
    EXPECT_EQ(screen.widget(key)->geometry(), QRect(50, 30, 20, 15));
    EXPECT_EQ(control<QPushButton>(push_id)->geometry().width(), button_before.width() / 2);
    EXPECT_EQ(window()->font().pixelSize(), font_before / 2);
    EXPECT_EQ(screen.widget(arrow)->size(), QSize(17, 10)); // 33x20 from 200,60
    const QImage picture = screen.widget(arrow)->grab().toImage();
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).red(), 150);

    RECT rect;
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect, (RECT{10, 20, 10 + large.width(), 20 + large.height()}));
    SetWindowPos(key, HWND_TOP, 300, 200, 60, 40, SWP_NOZORDER); // edit mode moves a key
    EXPECT_EQ(screen.widget(key)->geometry(), QRect(150, 100, 30, 20));
    EXPECT_EQ(find_record(key)->rect, (RECT{300, 200, 360, 240}));

    SetWindowPos(dialog, HWND_TOP, 10, 20, 300, 200, SWP_NOZORDER);
    events_until([&] { return frame_of(window()) == QRect(10, 20, 300, 200); });
    EXPECT_EQ(screen.widget(key)->geometry(), QRect(300, 200, 60, 40)) << "at full size again";
    EXPECT_EQ(control<QPushButton>(push_id)->geometry(), button_before);
    EXPECT_EQ(window()->font().pixelSize(), font_before);
}

// The program's own dialogs, as the Qt screen shows them.
class ProgramDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        reset();
        instance = RegisterModule(resources::program_resources());
    }
    void TearDown() override {
        reset();
        QApplication::setFont(desktop_font);
    }

    // Makes and shows the dialog from template `id`; the file choice gets its list as the
    // program makes it.
    HWND show(int id) {
        HWND made = CreateDialog(instance, id, HWND{}, nullptr);
        if (id == 3)
            CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 23, 10, 105, 180, made,
                         102, instance);
        ShowWindow(made, SW_SHOW);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.widget(made), patience_ms));
        // Once its frame is known, the program moves a window onto its screen.
        events_until([&] { return on_its_screen(screen.widget(made)); });
        return made;
    }

    const QFont desktop_font = QApplication::font();
    win::qt::screen screen;
    HINSTANCE instance;
};

// Whatever face the desktop draws dialogs in, the dialog is laid out in its base units: each
// static text fits its rectangle on one line, each button's text fits the button, and every
// control lies in the client area.
TEST_F(ProgramDialogs, EveryTextFitsAndEveryControlLiesInTheClientAreaInAnyFace) {
    for (const char* face : {"", "DejaVu Sans Mono", "DejaVu Serif"}) {
        if (*face) QApplication::setFont(QFont(face));
        for (int id : {1, 3, 4}) {
            SCOPED_TRACE(std::string(face) + " template " + std::to_string(id));
            HWND dialog = show(id);
            QWidget* window = screen.widget(dialog);
            const QList<QWidget*> controls =
                window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            EXPECT_FALSE(controls.isEmpty());
            for (const QWidget* control : controls) {
                EXPECT_TRUE(window->rect().contains(control->geometry()))
                    << control->metaObject()->className();
                if (const auto* label = qobject_cast<const QLabel*>(control)) {
                    const QRect room = label->contentsRect();
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), room.width())
                        << label->text().toStdString();
                    EXPECT_LE(label->heightForWidth(room.width()), room.height())
                        << label->text().toStdString();
                } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
                    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()),
                              button->width());
                }
            }
            EXPECT_TRUE(on_its_screen(window));
            DestroyWindow(dialog);
        }
    }
}

// A face wider for its size is drawn in larger dialog units: the dialog grows with its font.
TEST_F(ProgramDialogs, DialogUnitsFollowTheFaceTheDialogIsDrawnIn) {
    QApplication::setFont(QFont("DejaVu Sans"));
    HWND narrow = show(4);
    QApplication::setFont(QFont("DejaVu Sans Mono"));
    HWND wide = show(4);
    EXPECT_GT(screen.widget(wide)->width(), screen.widget(narrow)->width());
}

// A dialog is wide enough for its caption in the application's font beside what a title bar
// holds besides (the window's icon and buttons, some 120 pixels), also in a large font. (On
// a screen too small for that, the window is drawn scaled and keeps its width in the record.)
TEST_F(ProgramDialogs, EachCaptionFitsItsTitleBar) {
    for (int points : {0, 16}) {
        if (points) QApplication::setFont(QFont("DejaVu Serif", points));
        for (int id : {3, 4}) {
            SCOPED_TRACE(std::to_string(points) + " points, template " + std::to_string(id));
            HWND dialog = show(id);
            const int caption = QFontMetrics(QApplication::font())
                                    .horizontalAdvance(screen.widget(dialog)->windowTitle());
            RECT rect;
            ASSERT_TRUE(GetWindowRect(dialog, &rect));
            EXPECT_GE(rect.right - rect.left, caption + 120);
            DestroyWindow(dialog);
        }
    }
}

// The keyboard has a sizing frame and the user's size is read back as its frame, also while it
// is drawn scaled; dialogs with a modal frame keep their size, offer no maximize button and are
// marked as dialogs.
TEST_F(ProgramDialogs, OnlyTheKeyboardIsSizedAndTheChoicesAreDialogs) {
    HWND hwnd = show(2);
    QWidget* keyboard = screen.widget(hwnd);
    EXPECT_EQ(keyboard->windowType(), Qt::Window);
    const QSize screen_size = keyboard->screen()->availableGeometry().size();
    // A key beyond the screen, so that the window is drawn scaled when it is larger than that.
    CreateWindow("BUTTON", "Far", WS_CHILD | WS_VISIBLE, screen_size.width() * 2,
                 screen_size.height() * 2, 10, 10, hwnd, 39, instance);
    struct {
        QSize frame;   // as the program gives it
        QSize smaller; // by what the user makes it smaller, on screen
        QSize read;    // what the program reads back; empty: the frame less `smaller` unscaled
    } cases[] = {
        {screen_size / 2, {-60, -30}, screen_size / 2 + QSize(60, 30)},
        {screen_size * 3, {0, 0}, screen_size * 3}, // scaled, and read as it was placed
        {screen_size * 3, {10, 10}, {}},            // scaled, then sized: read where it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.width());
        SetWindowPos(hwnd, HWND_TOP, 40, 40, c.frame.width(), c.frame.height(), 0);
        events_until([&] { return on_its_screen(keyboard); });
        EXPECT_NE(keyboard->minimumSize(), keyboard->maximumSize());
        const double scale = double(keyboard->width()) / c.frame.width();
        const QSize sized = keyboard->size() - c.smaller;
        keyboard->resize(sized);
        events_until([&] { return keyboard->windowHandle()->size() == sized; });
        RECT rect;
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        const QSize read(rect.right - rect.left, rect.bottom - rect.top);
        if (c.read.isEmpty()) {
            EXPECT_EQ(QPoint(rect.left, rect.top), frame_of(keyboard).topLeft());
            EXPECT_NEAR(read.width(), c.frame.width() - 10 / scale, 3) << scale;
        } else {
            EXPECT_EQ(QPoint(rect.left, rect.top), QPoint(40, 40));
            EXPECT_EQ(read, c.read);
        }
    }

    for (int id : {3, 4}) {
        SCOPED_TRACE(id);
        QWidget* window = screen.widget(show(id));
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        EXPECT_EQ(window->minimumSize(), window->size());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    }
}

// A keyboard that zooms draws its controls and font at the factor the user's size gives, the
// smaller one of the two directions kept between 0.5 and 4, with what is left over as space,
// and no larger than its screen holds (the factor kept is the user's all the same); the program
// reads its size back in its own pixels, that space included. One that does not zoom only
// gains space. Back at the size it was placed at, it is drawn as placed.
TEST_F(ProgramDialogs, KeyboardThatZoomsIsDrawnAtTheFactorOfTheUsersSize) {
    const QSize layout(160, 90); // twice as large on the smallest screen tested
    struct {
        double start; // the factor it starts at; 0: it does not zoom
        QSizeF sized; // the client area the user gives it, in layouts
        double zoom;  // the factor that size gives, drawn as far as the screen holds
    } cases[] = {
        {0, {1.5, 1.5}, 1},   {1, {1.5, 1.5}, 1.5}, {1, {2.4, 1.5}, 1.5}, {1, {1, 1.8}, 1},
        {1, {0.2, 0.3}, 0.5}, {2, {1.2, 1.3}, 1.2}, {1, {0.8, 0.9}, 0.8}, {1, {4.5, 4.5}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.start << " " << c.sized.width() << "x" << c.sized.height());
        screen.zoom_with_size(c.start > 0 ? 2 : -1, [&c] { return c.start; });
        const HWND hwnd = show(2);
        auto* keyboard = screen.widget(hwnd);
        const QMargins frame = keyboard->windowHandle()->frameMargins();
        const double start = std::max(1.0, c.start);
        SetWindowPos(hwnd, HWND_TOP, 40, 40, layout.grownBy(frame).width(),
                     layout.grownBy(frame).height(), 0);
        const HWND key =
            CreateWindow("BUTTON", "A", WS_CHILD | WS_VISIBLE, 10, 20, 40, 30, hwnd, 40, instance);
        QWidget* a = screen.widget(key);
        auto* radio = qobject_cast<QRadioButton*>(
            screen.widget(CreateWindow("BUTTON", "Size", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON,
                                       60, 20, 75, 15, hwnd, 41, instance)));
        // The circle as large as the rest of the window.
        const auto circle = [radio] {
            return radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio);
        };
        const int circle_at_1 =
            QApplication::style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
        events_until([&] { return keyboard->size() == layout * start && on_its_screen(keyboard); });
        ASSERT_EQ(keyboard->size(), layout * start);
        EXPECT_EQ(a->geometry(), QRect(QPoint(10, 20) * start, QSize(40, 30) * start));
        EXPECT_DOUBLE_EQ(screen.zoom_factor(), c.start > 0 ? c.start : 1);
        const double font_at_1 = keyboard->font().pixelSize() / start;

        const QSize sized(qRound(layout.width() * c.sized.width()),
                          qRound(layout.height() * c.sized.height()));
        const QSize room = keyboard->screen()->availableGeometry().size().shrunkBy(frame);
        const double drawn = c.start > 0 ? std::min({c.zoom, double(room.width()) / layout.width(),
                                                     double(room.height()) / layout.height()})
                                         : 1;
        const auto near = [](int shown, double wanted) { return std::abs(shown - wanted) <= 1; };
        keyboard->resize(sized);
        events_until([&] { return keyboard->size() == sized && near(a->width(), 40 * drawn); });
        EXPECT_EQ(keyboard->size(), sized);
        EXPECT_NEAR(a->x(), 10 * drawn, 1);
        EXPECT_NEAR(a->y(), 20 * drawn, 1);
        EXPECT_NEAR(a->width(), 40 * drawn, 1);
        EXPECT_NEAR(a->height(), 30 * drawn, 1);
        EXPECT_NEAR(keyboard->font().pixelSize(), font_at_1 * drawn, 1);
        EXPECT_EQ(radio->font(), keyboard->font());
        EXPECT_NEAR(circle(), circle_at_1 * drawn, 1);
        EXPECT_DOUBLE_EQ(screen.zoom_factor(), c.start > 0 ? c.zoom : 1);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_NEAR(rect.right - rect.left, sized.width() / drawn + frame.left() + frame.right(),
                    1);
        EXPECT_NEAR(rect.bottom - rect.top, sized.height() / drawn + frame.top() + frame.bottom(),
                    1);
        // Edit mode moves a key in the program's pixels.
        SetWindowPos(key, HWND_TOP, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        EXPECT_NEAR(a->x(), 100 * drawn, 1);
        EXPECT_NEAR(a->y(), 60 * drawn, 1);

        keyboard->resize(layout * start);
        events_until(
            [&] { return keyboard->size() == layout * start && a->width() == qRound(40 * start); });
        EXPECT_EQ(a->width(), qRound(40 * start));
        EXPECT_DOUBLE_EQ(screen.zoom_factor(), c.start > 0 ? c.start : 1);
        DestroyWindow(hwnd);
    }
}

// Space above a keyboard drawn at a factor is drawn at that factor too, its controls with it:
// the layout below it stands where the program placed it, and its place reads back as the
// program gave it, and as the screen shows it once the user has moved the window.
TEST_F(ProgramDialogs, LayoutBelowTheSpaceAboveKeepsItsPlaceAtAnyFactor) {
    const QSize layout(160, 90);
    for (double start : {1.0, 0.75, 1.5, 1.75}) {
        SCOPED_TRACE(start);
        screen.zoom_with_size(2, [start] { return start; });
        const HWND hwnd = show(2);
        auto* keyboard = screen.widget(hwnd);
        const QMargins frame = keyboard->windowHandle()->frameMargins();
        const QSize given = layout.grownBy(frame);
        SetSpaceAbove(hwnd, 41);
        SetWindowPos(hwnd, HWND_TOP, 40, 100, given.width(), given.height(), 0);
        QWidget* key = screen.widget(
            CreateWindow("BUTTON", "A", WS_CHILD | WS_VISIBLE, 0, 0, 40, 30, hwnd, 40, instance));
        QWidget* above = screen.widget(
            CreateWindow("BUTTON", "B", WS_CHILD | WS_VISIBLE, 0, -39, 40, 30, hwnd, 41, instance));
        const QPoint layout_corner = QPoint(40, 100) + QPoint(frame.left(), frame.top());
        events_until([&] { return key->width() == qRound(40 * start) && on_its_screen(keyboard); });
        EXPECT_EQ(key->mapToGlobal(QPoint()), layout_corner);
        EXPECT_NEAR(above->mapToGlobal(QPoint()).y(), layout_corner.y() - 39 * start, 1);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_EQ(QPoint(rect.left, rect.top), QPoint(40, 100));

        const QPoint was = key->mapToGlobal(QPoint());
        keyboard->move(keyboard->pos() + QPoint(7, 11));
        events_until([&] { return key->mapToGlobal(QPoint()) == was + QPoint(7, 11); });
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_EQ(QPoint(rect.left, rect.top), QPoint(47, 111));
        DestroyWindow(hwnd);
    }
}

// The factor a keyboard starts at is kept between 0.5 and 4, and it is drawn no larger than
// its screen holds while the factor stays the user's; its size reads back as the program gave
// it.
TEST_F(ProgramDialogs, KeyboardStartsAtItsFactorAsFarAsItsScreenHolds) {
    const QSize layout(300, 150);
    for (double start : {0.1, 2.0, 9.0}) {
        SCOPED_TRACE(start);
        screen.zoom_with_size(2, [start] { return start; });
        const HWND hwnd = show(2);
        auto* keyboard = screen.widget(hwnd);
        const QMargins frame = keyboard->windowHandle()->frameMargins();
        const QSize given = layout.grownBy(frame);
        SetWindowPos(hwnd, HWND_TOP, 40, 40, given.width(), given.height(), 0);
        const double kept = std::clamp(start, 0.5, 4.0);
        const QSize room = keyboard->screen()->availableGeometry().size().shrunkBy(frame);
        const double drawn = std::min(
            {kept, double(room.width()) / layout.width(), double(room.height()) / layout.height()});
        const QSize shown(int(layout.width() * drawn), int(layout.height() * drawn));
        events_until([&] { return keyboard->size() == shown && on_its_screen(keyboard); });
        EXPECT_EQ(keyboard->size(), shown);
        EXPECT_DOUBLE_EQ(screen.zoom_factor(), kept);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(hwnd, &rect));
        EXPECT_EQ(QSize(rect.right - rect.left, rect.bottom - rect.top), given);
        DestroyWindow(hwnd);
    }
}

// Where the screen shows an arrow pixel for pixel, it shows its bitmap as it is; larger, at a
// zoom factor or at the screen's own scale, it draws it from the detailed picture, so its edges
// are smooth instead of blocks of the bitmap's three colours. A message box's icon is drawn in
// the screen's own pixels too.
TEST_F(ProgramDialogs, ArrowsAndIconsAreDrawnInTheScreensOwnPixels) {
    const bitmap_resource* bitmap = FindBitmap(instance, 1030);
    ASSERT_TRUE(bitmap);
    const QImage own = win::qt::picture_of(bitmap->bmp.data(), bitmap->bmp.size(), "BMP")
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(colours_of(own).size(), 3u);
    for (double zoom : {1.0, 2.5}) {
        SCOPED_TRACE(zoom);
        screen.zoom_with_size(2, [zoom] { return zoom; });
        const HWND hwnd = show(2);
        SetWindowPos(hwnd, HWND_TOP, 20, 20, 100, 60, 0); // small enough for any screen tested
        const HWND arrow =
            CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE, 10, 10, 0, 0, hwnd, 30, instance);
        const QImage shown =
            screen.widget(arrow)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double pixels = zoom * screen.widget(hwnd)->devicePixelRatioF();
        EXPECT_NEAR(shown.width(), 33 * pixels, 1);
        if (pixels == 1)
            EXPECT_EQ(shown, own);
        else
            EXPECT_GT(colours_of(shown).size(), 6u);
        DestroyWindow(hwnd);
    }

    bool looked = false;
    const HWND about = show(1);
    QWidget* owner = screen.widget(about);
    answer_next_box([&](QMessageBox* box) {
        looked = true;
        const QPixmap icon = box->iconPixmap();
        EXPECT_EQ(icon.devicePixelRatio(), owner->devicePixelRatioF());
        const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        EXPECT_EQ(icon.size(), QSize(size, size) * icon.devicePixelRatio());
        EXPECT_GT(colours_of(icon.toImage()).size(), 6u);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageBox(about, "Save?", "Save", MB_YESNO | MB_ICONQUESTION);
    EXPECT_TRUE(looked);
}

TEST(QtSound, WithoutAServerSoundIsSilentAndQuiet) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse-socket");
    ::testing::internal::CaptureStderr();
    bool played = true;
    {
        win::qt::sound_player player;
        played = player.play(std::string(VK_RESOURCES) + "/KEYHIT.WAV");
        played = player.play(std::string(VK_RESOURCES) + "/KEYHIT.WAV") || played;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(played);
    qunsetenv("PULSE_SERVER");
}

// What a screen reader is told about a control: its role and its name.
struct described {
    QAccessible::Role role;
    QString name;
};

described description_of(QObject* object) {
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(object);
    if (!about) return {QAccessible::NoRole, {}};
    return {about->role(), about->text(QAccessible::Name)};
}

TEST_F(QtDriver, EachControlIsDescribedWithItsRoleAndAName) {
    for (int arrow = 30; arrow <= 33; ++arrow)
        CreateWindow("BorBtn", "", WS_CHILD | WS_VISIBLE, 200, 10, 0, 0, dialog, arrow, instance);
    CreateWindow("LISTBOX", "Key map files", WS_CHILD | WS_VISIBLE, 200, 60, 60, 60, dialog,
                 list_id, instance);
    // A caption padded with blanks, and two keys of one caption told apart.
    constexpr int caps_id = 53, left_id = 68, right_id = 26;
    CreateWindow("BUTTON", "Caps Lock  ", WS_CHILD | WS_VISIBLE, 10, 100, 80, 40, dialog, caps_id,
                 instance);
    for (int id : {left_id, right_id})
        CreateWindow("BUTTON", "Shift", WS_CHILD | WS_VISIBLE, 100, 100, 80, 40, dialog, id,
                     instance);
    SetAccessibleName(GetDlgItem(dialog, left_id), "Left Shift");
    SetAccessibleName(GetDlgItem(dialog, right_id), "Right Shift");
    SetAccessibleName(GetDlgItem(dialog, text_id), "Composed text");
    struct {
        int id;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {push_id, QAccessible::Button, "7  &"},
        {caps_id, QAccessible::Button, "Caps Lock"},
        {left_id, QAccessible::Button, "Left Shift"},
        {right_id, QAccessible::Button, "Right Shift"},
        {text_id, QAccessible::EditableText, "Composed text"},
        {radio_a, QAccessible::RadioButton, "Position"},
        {radio_b, QAccessible::RadioButton, "Size"},
        {30, QAccessible::Button, "Right"},
        {31, QAccessible::Button, "Down"},
        {32, QAccessible::Button, "Left"},
        {33, QAccessible::Button, "Up"},
        {edit_id, QAccessible::EditableText, "Name & more"}, // its label
        {list_id, QAccessible::List, "Key map files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const described seen_as = description_of(screen.widget(GetDlgItem(dialog, c.id)));
        EXPECT_EQ(seen_as.role, c.role);
        EXPECT_EQ(seen_as.name, utf8(c.name));
    }
    EXPECT_EQ(description_of(window()).role, QAccessible::Window);
    EXPECT_EQ(description_of(window()).name, utf8("Café £"));
    EXPECT_EQ(control<QPushButton>(left_id)->text(), utf8("Shift")) << "as shown";

    // The text area is read as a text, and its text follows what the program shows.
    SetDlgItemText(dialog, text_id, "ab\xA3");
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(control<QWidget>(text_id));
    ASSERT_TRUE(text && text->textInterface());
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_TRUE(text->state().readOnly);
    EXPECT_EQ(text->textInterface()->text(0, text->textInterface()->characterCount()), utf8("ab£"));
}

TEST_F(QtDriver, RadioButtonsAreCheckedOnlyByTheWindowSystemAlsoWhenAllAreClear) {
    QRadioButton* a = control<QRadioButton>(radio_a);
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(a);
    QTest::mouseClick(a, Qt::LeftButton);
    dispatch_next();
    EXPECT_TRUE(about->state().checked);
    // Qt would keep one radio button of a group checked; the window system may clear them all.
    SendMessage(GetDlgItem(dialog, radio_a), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(about->state().checked);
    EXPECT_TRUE(about->state().checkable);
}

// A push button the program holds down (Caps Lock, an armed Shift) is checked and pressed and
// looks as before; a latched modifier is pressed only, a locked one checked only, each drawn
// otherwise than an idle key and than each other.
TEST_F(QtDriver, HeldLatchedAndLockedPushButtonsAreToldAndDrawnApart) {
    const HWND key = GetDlgItem(dialog, push_id);
    QPushButton* button = control<QPushButton>(push_id);
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(button);
    const QImage idle = button->grab().toImage();
    const struct {
        LRESULT check;
        bool checkable, checked, pressed, drawn_as_idle;
    } cases[] = {
        // check           checkable checked pressed as idle
        {BST_CHECKED, true, true, true, true},
        {BST_LATCHED, false, false, true, false},
        {BST_LOCKED, true, true, false, false},
        {BST_UNCHECKED, false, false, false, true},
    };
    std::vector<QImage> drawn;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        SendMessage(key, BM_SETCHECK, static_cast<WPARAM>(c.check), 0);
        EXPECT_EQ(about->state().checkable, c.checkable);
        EXPECT_EQ(about->state().checked, c.checked);
        EXPECT_EQ(about->state().pressed, c.pressed);
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(button->isChecked());
        drawn.push_back(button->grab().toImage());
        EXPECT_EQ(drawn.back() == idle, c.drawn_as_idle);
    }
    EXPECT_NE(drawn[1], drawn[2]) << "latched and locked look alike";
}

// A key that repeats clicks again while held, at the desktop's key repeat; others do not.
TEST_F(QtDriver, AKeyThatRepeatsClicksAgainWhileHeld) {
    const HWND plain = GetDlgItem(dialog, push_id);
    const HWND repeating = CreateWindow("BUTTON", "Left", WS_CHILD | WS_VISIBLE | BS_AUTOREPEAT,
                                        120, 140, 35, 29, dialog, 104, instance);
    auto* button = qobject_cast<QPushButton*>(screen.widget(repeating));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->autoRepeat());
    EXPECT_GT(button->autoRepeatDelay(), 0);
    EXPECT_GT(button->autoRepeatInterval(), 0);
    EXPECT_FALSE(qobject_cast<QPushButton*>(screen.widget(plain))->autoRepeat());
    const QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::qWait(button->autoRepeatDelay() + 3 * button->autoRepeatInterval());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_GE(clicks.count(), 3);
}

// A key the program disables cannot be clicked and says why; enabled again, it can.
TEST_F(QtDriver, DisabledButtonSaysWhyAndTakesNoClick) {
    const HWND key = GetDlgItem(dialog, push_id);
    QPushButton* button = control<QPushButton>(push_id);
    EXPECT_EQ(EnableWindow(key, FALSE), TRUE);
    SetAccessibleDescription(key, "types into other programs with --type");
    EXPECT_FALSE(button->isEnabled());
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(button);
    EXPECT_TRUE(about->state().disabled);
    EXPECT_EQ(about->text(QAccessible::Description), utf8("types into other programs with --type"));
    EXPECT_EQ(EnableWindow(key, TRUE), FALSE);
    EXPECT_TRUE(button->isEnabled());
}

// What a message box holds, as (role, name) of each child of its description and theirs.
std::vector<std::pair<QAccessible::Role, std::string>> contents_of(QAccessibleInterface* about) {
    std::vector<std::pair<QAccessible::Role, std::string>> found;
    for (int i = 0; i < about->childCount(); ++i) {
        QAccessibleInterface* child = about->child(i);
        found.emplace_back(child->role(), child->text(QAccessible::Name).toStdString());
        for (const auto& inner : contents_of(child)) found.push_back(inner);
    }
    return found;
}

// The box is an alert; its picture is named by what it means, and a box without a picture has
// no empty label instead.
TEST_F(QtDriver, MessageBoxIsAnAlertWithNamedButtonsAndPicture) {
    using contents = std::vector<std::pair<QAccessible::Role, std::string>>;
    const struct {
        UINT style;
        contents holds; // in order
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION,
         {{QAccessible::Graphic, "Question"},
          {QAccessible::StaticText, "Save?"},
          {QAccessible::Grouping, ""},
          {QAccessible::Button, "Yes"},
          {QAccessible::Button, "No"}}},
        {MB_OK | MB_ICONHAND,
         {{QAccessible::Graphic, "Error"},
          {QAccessible::StaticText, "Save?"},
          {QAccessible::Grouping, ""},
          {QAccessible::Button, "OK"}}},
        {MB_OK,
         {{QAccessible::StaticText, "Save?"},
          {QAccessible::Grouping, ""},
          {QAccessible::Button, "OK"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        bool looked = false;
        answer_next_box([&](QMessageBox* box) {
            looked = true;
            QAccessibleInterface* about = QAccessible::queryAccessibleInterface(box);
            EXPECT_EQ(about->role(), QAccessible::AlertMessage);
            EXPECT_EQ(about->text(QAccessible::Name), utf8("Save"));
            EXPECT_EQ(contents_of(about), c.holds);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        MessageBox(dialog, "Save?", "Save", c.style);
        EXPECT_TRUE(looked);
    }
}

// Every place assistive technology is told is in screen pixels, also where Qt's scale factor
// makes its own pixels larger than the screen's.
TEST_F(QtDriver, AccessiblePlacesAreInScreenPixels) {
    const double ratio = window()->devicePixelRatio();
    const auto in_pixels = [ratio](const QWidget* w, const QRect& r) {
        const QPointF corner = QPointF(w->mapToGlobal(r.topLeft())) * ratio;
        return QRect(corner.toPoint(), (QSizeF(r.size()) * ratio).toSize());
    };
    std::vector<QWidget*> shown{window()};
    for (int id : {push_id, radio_a, text_id, label_id, edit_id})
        shown.push_back(control<QWidget>(id));
    for (const QWidget* w : shown) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w))->rect(),
                  in_pixels(w, w->rect()));
    }

    const HWND list_box = CreateWindow("LISTBOX", "Key map files", WS_CHILD | WS_VISIBLE, 200, 60,
                                       60, 60, dialog, list_id, instance);
    SendMessage(list_box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("DEFAULT.KMF"));
    auto* list = control<QListWidget>(list_id);
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(list)->child(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(QAccessible::Name), utf8("DEFAULT.KMF"));
    EXPECT_EQ(entry->rect(), in_pixels(list->viewport(), list->visualItemRect(list->item(0))));

    SetDlgItemText(dialog, text_id, "ab");
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(control<QWidget>(text_id));
    const QRect b = text->textInterface()->characterRect(1);
    EXPECT_TRUE(text->rect().contains(b));
    EXPECT_EQ(text->textInterface()->offsetAtPoint(b.center()), 1);

    // What assistive technology types into an edit field is read back as the user's.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(control<QWidget>(edit_id));
    ASSERT_TRUE(edit->editableTextInterface());
    edit->editableTextInterface()->insertText(0, utf8("A"));
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 20), "A.KMF");
    for (int offset = 0; offset < 5; ++offset) {
        const QRect character = edit->textInterface()->characterRect(offset);
        EXPECT_TRUE(edit->rect().contains(character)) << offset;
        EXPECT_EQ(edit->textInterface()->offsetAtPoint(character.center()), offset);
    }
}

// Keys made in identifier order, which is not their order on screen.
TEST_F(QtDriver, TabGoesThroughTheControlsRowByRowAsTheyStand) {
    struct {
        const char* caption;
        int x, y, w, h;
    } keys[] = {
        {"K", 100, 160, 40, 40},   {"Enter", 190, 120, 40, 84}, // spans two rows
        {"Q", 10, 120, 40, 40},    {"A", 10, 161, 40, 40},      // a pixel lower, same row
        {"Tab", 100, 122, 40, 40}, {"Copy", 10, 100, 220, 15},
    };
    const std::vector<std::string> expected = {"Copy", "Q", "Tab", "Enter", "A", "K"};
    int id = 60;
    for (const auto& k : keys)
        CreateWindow("BUTTON", k.caption, WS_CHILD | WS_VISIBLE, k.x, k.y, k.w, k.h, dialog, id++,
                     instance);
    QCoreApplication::processEvents(); // as the program waits for input
    std::vector<std::string> order;
    QWidget* at = window();
    for (int step = 0; step < 50 && order.size() < expected.size(); ++step) {
        at = at->nextInFocusChain();
        auto* key = qobject_cast<QPushButton*>(at);
        if (key && std::ranges::find(expected, key->text().toStdString()) != expected.end())
            order.push_back(key->text().toStdString());
    }
    EXPECT_EQ(order, expected);
}

TEST_F(QtDriver, CaretStartsInFrontOfTheTextTheProgramGave) {
    QLineEdit* edit = control<QLineEdit>(edit_id);
    EXPECT_EQ(edit->cursorPosition(), 0);
    QTest::keyClicks(edit, utf8("MINE"));
    EXPECT_EQ(GetDlgItemText(dialog, edit_id, 13), "MINE.KMF");
    SetDlgItemText(dialog, edit_id, ".KMF");
    EXPECT_EQ(edit->cursorPosition(), 0);
}

// The colour of the pixel at `at` of the widget as it is drawn now.
QColor pixel(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

TEST_F(QtDriver, MarkedWindowIsFramedUntilUnmarkedWhereverItGoes) {
    HWND key = GetDlgItem(dialog, push_id);
    QWidget* button = screen.widget(key);
    const QColor mark = button->palette().color(QPalette::Highlight);
    const QPoint edge(1, button->height() / 2);
    EXPECT_NE(pixel(button, edge), mark);

    EXPECT_TRUE(HighlightWindow(key, TRUE));
    EXPECT_EQ(pixel(button, edge), mark);
    EXPECT_NE(pixel(button, button->rect().center()), mark);
    SetWindowPos(key, HWND_TOP, 30, 40, 70, 30, SWP_NOZORDER);
    EXPECT_EQ(pixel(button, QPoint(68, 15)), mark);
    EXPECT_EQ(button->findChildren<QWidget*>().size(), 0) << "the mark is no control";

    EXPECT_TRUE(HighlightWindow(key, FALSE));
    EXPECT_NE(pixel(button, edge), mark);

    // The text area shows its text on a viewport inside its border; the mark is drawn there.
    HWND area = GetDlgItem(dialog, text_id);
    auto* view = control<QPlainTextEdit>(text_id);
    HighlightWindow(area, TRUE);
    EXPECT_EQ(pixel(view->viewport(), QPoint(1, 5)), mark);

    // A marked window can go away.
    HighlightWindow(key, TRUE);
    EXPECT_TRUE(DestroyWindow(key));
    EXPECT_FALSE(HighlightWindow(key, FALSE));
}

TEST_F(QtDriver, TextAreaBreaksLongWordsAndShowsTheEndOfItsText) {
    auto* view = control<QPlainTextEdit>(text_id);
    const std::string word(499, 'w');
    struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"one word longer than the line", word},
        {"more lines than fit", "1\n2\n3\n4\n5\n6\n7\n8\nlast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetDlgItemText(dialog, text_id, c.text);
        EXPECT_EQ(view->toPlainText().toStdString(), c.text) << "shown as it is";
        const QTextLayout* first = view->document()->firstBlock().layout();
        for (int i = 0; i < first->lineCount(); ++i)
            EXPECT_LE(first->lineAt(i).naturalTextWidth(), view->viewport()->width());
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect(end)))
            << "the end is in sight";
        QTextCursor start(view->document());
        EXPECT_FALSE(view->viewport()->rect().contains(view->cursorRect(start)))
            << "the start has gone";
    }
    // Grown, the area still shows the end.
    SetWindowPos(GetDlgItem(dialog, text_id), HWND_TOP, 0, 0, 150, 50, SWP_NOMOVE);
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect(end)));
}

} // namespace

/*
 * Queues the user's input and posted messages, and turns them into calls of a dialog's procedure.
 * The post functions append to one shared queue, and GetMessage takes from its front, waiting on
 * the driver while it is empty. Input acts only once the program passes the message to
 * IsDialogMessage, which translates clicks, keys and closing into WM_COMMAND or WM_CLOSE.
 */
#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

using detail::live;
using detail::notify;
using detail::sys;

// How the user's input waits in the queue until the dialog manager turns it into commands.
constexpr UINT input_click = WM_LBUTTONUP;
constexpr UINT input_close = WM_SYSCOMMAND;
constexpr UINT input_key = WM_KEYDOWN;

void queue_input(HWND hwnd, UINT message, WPARAM wParam) {
    if (live(hwnd)) sys().queue.push_back(MSG{hwnd, message, wParam, 0});
}

void call_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const window_record* r = live(dialog);
    if (r && r->proc) r->proc(dialog, message, wParam, lParam);
}

void send_command(HWND dialog, int id, HWND control) {
    // The mask keeps a negative id out of the high word, which carries the notification code: -1
    // becomes 0xFFFF.
    WPARAM wParam = (static_cast<WPARAM>(id) & 0xFFFF) | (static_cast<WPARAM>(BN_CLICKED) << 16);
    call_proc(dialog, WM_COMMAND, wParam, static_cast<LPARAM>(control.value));
}

// Automatic radio buttons of one parent form one group: pressing one clears the others.
void check_radio(window_record& pressed) {
    for (auto& [value, other] : sys().windows) {
        if (other.parent != pressed.parent || other.class_name != "BUTTON" ||
            (other.style & 0x0F) != BS_AUTORADIOBUTTON)
            continue;
        int check = other.hwnd == pressed.hwnd ? 1 : 0;
        if (other.check != check) {
            other.check = check;
            notify(&driver::check_changed, other);
        }
    }
}

void press(HWND dialog, HWND control) {
    window_record* r = live(control);
    if (!r || r->hwnd == dialog || !detail::is_button(*r)) return;
    // The group is updated before the command goes out, so the dialog procedure already finds the
    // new check state.
    if ((r->style & 0x0F) == BS_AUTORADIOBUTTON && r->class_name == "BUTTON") check_radio(*r);
    send_command(dialog, r->id, control);
}

void key_down(HWND dialog, HWND focus, WPARAM key) {
    const window_record* r = live(focus);
    bool on_push_button = r && r->hwnd != dialog && detail::is_push_button(*r);
    if (key == VK_RETURN) {
        // Return presses the push button that has the focus; from anywhere else it sends IDOK
        // without a control handle.
        if (on_push_button)
            send_command(dialog, r->id, focus);
        else
            send_command(dialog, IDOK, HWND{});
    } else if (key == VK_ESCAPE) {
        send_command(dialog, IDCANCEL, HWND{});
    } else if (key == VK_SPACE) {
        press(dialog, focus);
    }
}

} // namespace

void post_click(HWND control) {
    queue_input(control, input_click, 0);
}
void post_close(HWND window) {
    queue_input(window, input_close, SC_CLOSE);
}
void post_key(HWND focus, WPARAM virtual_key) {
    queue_input(focus, input_key, virtual_key);
}

BOOL GetMessage(MSG* msg, HWND, UINT, UINT) {
    std::deque<MSG>& queue = sys().queue;
    while (queue.empty()) {
        driver* d = sys().screen;
        // The -1 for input that has ended is not zero, so a loop that tests the result only for
        // truth would keep running.
        if (!d || !d->wait_for_input()) return -1;
    }
    if (msg) *msg = queue.front();
    queue.pop_front();
    return TRUE;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!live(hwnd)) return FALSE;
    sys().queue.push_back(MSG{hwnd, message, wParam, lParam});
    return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !live(dialog) || !detail::is_within(msg->hwnd, dialog)) return FALSE;
    switch (msg->message) {
    case input_click:
        press(dialog, msg->hwnd);
        break;
    case input_close:
        if (msg->wParam == SC_CLOSE) call_proc(dialog, WM_CLOSE, 0, 0);
        break;
    case input_key:
        key_down(dialog, msg->hwnd, msg->wParam);
        break;
    default:
        // Other messages reach the procedure only when addressed to the dialog itself; one for a
        // child control is consumed without a call, and the result is still TRUE.
        if (msg->hwnd == dialog) call_proc(dialog, msg->message, msg->wParam, msg->lParam);
        break;
    }
    return TRUE;
}

} // namespace win

#include <cstring>

#include "platform/win/state.hpp"
#include "platform/win/win.hpp"

namespace win {
namespace {

using detail::notify;

LRESULT button_message(window_record& button, UINT message, WPARAM wParam) {
    switch (message) {
    case BM_GETCHECK:
        return detail::refreshed(button).check;
    case BM_GETSTATE: {
        const window_record& now = detail::refreshed(button);
        return now.check | (now.pushed ? BST_PUSHED : 0);
    }
    case BM_SETCHECK:
        if (button.check != static_cast<int>(wParam)) {
            button.check = static_cast<int>(wParam);
            notify(&driver::check_changed, button);
        }
        return 0;
    default:
        return 0;
    }
}

// The comparison is unsigned, so an index of -1 becomes a huge number and is refused like one past
// the end.
bool valid_index(const window_record& list, WPARAM index) {
    return index < list.items.size();
}

LRESULT list_message(window_record& list, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case LB_ADDSTRING: {
        if (!lParam) return LB_ERR;
        list.items.emplace_back(reinterpret_cast<const char*>(lParam));
        notify(&driver::list_changed, list);
        return static_cast<LRESULT>(list.items.size() - 1);
    }
    case LB_RESETCONTENT:
        list.items.clear();
        list.selection = -1;
        notify(&driver::list_changed, list);
        return 0;
    case LB_GETCOUNT:
        return static_cast<LRESULT>(list.items.size());
    case LB_GETCURSEL:
        return detail::refreshed(list).selection;
    case LB_SETCURSEL: {
        bool fits = valid_index(list, wParam);
        list.selection = fits ? static_cast<int>(wParam) : -1;
        notify(&driver::list_changed, list);
        return fits ? list.selection : LB_ERR;
    }
    case LB_GETTEXTLEN:
        return valid_index(list, wParam) ? static_cast<LRESULT>(list.items[wParam].size()) : LB_ERR;
    case LB_GETTEXT: {
        if (!valid_index(list, wParam) || !lParam) return LB_ERR;
        const std::string& item = list.items[wParam];
        // Copies the terminating NUL too, so the caller's buffer needs one byte more than
        // LB_GETTEXTLEN returns: 6 for a five-letter item.
        std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
        return static_cast<LRESULT>(item.size());
    }
    default:
        return LB_ERR;
    }
}

bool is_list_message(UINT message) {
    return message >= LB_ADDSTRING && message <= LB_GETCOUNT;
}

} // namespace

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    window_record* r = detail::live(hwnd);
    // A list message to anything but a live list box gives LB_ERR, since 0 would read as a valid
    // index or count.
    if (is_list_message(message))
        return r && r->class_name == "LISTBOX" ? list_message(*r, message, wParam, lParam) : LB_ERR;
    return r && r->class_name == "BUTTON" ? button_message(*r, message, wParam) : 0;
}

} // namespace win

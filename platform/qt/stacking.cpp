/*
 * Keeps chosen windows above other programs' windows by restacking them through XCB, and closes a
 * window on Alt+F4 where no window manager runs. Root-window notifications reach the native event
 * filter, which calls for a lift when another client's managed window is mapped or restacked. The
 * lift reads the whole stacking order afresh from the server, so no copy of it has to be kept in
 * step. Windows are told apart by the id range the server gave this connection and by WM_CLASS,
 * which is read from the first kept window.
 */
#include "platform/qt/stacking.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/qt/x11.hpp"

namespace win::qt {
namespace {

// Only sends the request; class_of() collects the reply. The length counts 32-bit units, so up to
// 256 bytes come back.
xcb_get_property_cookie_t ask_class(xcb_connection_t* c, xcb_window_t window) {
    return xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64);
}

// The value holds two null-terminated strings, instance and class, and is kept whole with its
// nulls, so a match needs both to be equal. Empty when the request failed or the property is not
// 8-bit text.
std::string class_of(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
    const auto reply = owned(xcb_get_property_reply(c, asked, nullptr));
    if (!reply || reply->format != 8) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

} // namespace

stay_on_top::stay_on_top(xcb_connection_t* connection)
    : c_(connection), root_(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root),
      own_base_(xcb_get_setup(c_)->resource_id_base),
      own_mask_(xcb_get_setup(c_)->resource_id_mask) {
    // The events Qt itself asked for on the root window stay asked for.
    const auto root =
        owned(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr));
    // Setting the mask replaces this client's whole earlier selection on the root, so the new bit
    // is added to what was there.
    const std::uint32_t mask =
        (root ? root->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

stay_on_top::~stay_on_top() {
    // The application object may already be gone at shutdown; instance() is then null.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void stay_on_top::keep(QWidget* window) {
    // A QPointer turns null when its widget is destroyed; such entries are dropped here.
    kept_.erase(std::remove(kept_.begin(), kept_.end(), nullptr), kept_.end());
    if (std::find(kept_.begin(), kept_.end(), window) == kept_.end()) kept_.push_back(window);
    if (own_class_.empty())
        own_class_ = class_of(c_, ask_class(c_, static_cast<xcb_window_t>(window->winId())));
    lift();
}

// The display's top-level windows from the bottom up, each asked for its state at once rather
// than in a round trip of its own.
std::vector<stay_on_top::top_level> stay_on_top::stacking() const {
    const auto tree = owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> states;
    std::vector<xcb_get_property_cookie_t> classes;
    for (int i = 0; i < count; ++i) {
        states.push_back(xcb_get_window_attributes(c_, children[i]));
        classes.push_back(ask_class(c_, children[i]));
    }
    std::vector<top_level> stack;
    for (int i = 0; i < count; ++i) {
        // Null when the window was destroyed after the tree was read: it keeps its place in the
        // list but counts as neither ordinary nor own.
        const auto state = owned(xcb_get_window_attributes_reply(c_, states[i], nullptr));
        const std::string window_class = class_of(c_, classes[i]);
        const bool viewable = state && state->map_state == XCB_MAP_STATE_VIEWABLE;
        // With base 0x2400000 and mask 0x1FFFFF, window 0x2400007 masks to 0x2400000 and is own;
        // 0x2600007 masks to 0x2600000 and is not.
        const bool own = (children[i] & ~own_mask_) == own_base_;
        const bool managed = state && !state->override_redirect;
        const bool other_copy = !own_class_.empty() && window_class == own_class_;
        stack.push_back({children[i], viewable && managed && !own && !other_copy, viewable && own});
    }
    return stack;
}

// Puts this program's windows that lie below the topmost ordinary window of another program
// right above it, in the order they were in, when one of them is to be kept on top. What lies
// above that window (a menu, a screen locker) stays above.
void stay_on_top::lift() {
    const std::vector<top_level> stack = stacking();
    const auto top = std::find_if(stack.rbegin(), stack.rend(),
                                  [](const top_level& window) { return window.ordinary; });
    if (top == stack.rend()) return;
    // Turns the reverse iterator into a forward one to the same window: of five windows with the
    // topmost ordinary at index 3, rend - top is 4, less 1 gives 3.
    const auto below = stack.begin() + (stack.rend() - top - 1);
    const bool kept_below = std::any_of(stack.begin(), below, [this](const top_level& window) {
        return std::any_of(kept_.begin(), kept_.end(), [&window](const QPointer<QWidget>& kept) {
            return kept && kept->isVisible() &&
                   static_cast<xcb_window_t>(kept->winId()) == window.id;
        });
    });
    // Sends nothing when the kept windows are already above, so a lift that has done its work is
    // not repeated.
    if (!kept_below) return;
    // Each window goes right above the one moved before it, which preserves their order: from K,
    // D, O with O ordinary, K goes above O, then D above K, giving O, K, D.
    xcb_window_t sibling = below->id;
    for (auto window = stack.begin(); window != below; ++window) {
        if (!window->own) continue;
        const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, window->id,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        sibling = window->id;
    }
    xcb_flush(c_);
}

bool stay_on_top::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || kept_.empty()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t parent = XCB_WINDOW_NONE, window = XCB_WINDOW_NONE;
    bool bypasses = false;
    // The top bit marks events sent by another client with SendEvent; the type is in the lower
    // seven.
    switch (event->response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        parent = mapped->event;
        window = mapped->window;
        bypasses = mapped->override_redirect;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        parent = configured->event;
        window = configured->window;
        bypasses = configured->override_redirect;
        break;
    }
    // This event carries no override-redirect flag, so bypasses stays false.
    case XCB_CIRCULATE_NOTIFY: {
        const auto* circulated = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        parent = circulated->event;
        window = circulated->window;
        break;
    }
    default:
        return false;
    }
    // Only another program's window that came up or moved in the stack can have gone over ours.
    if (parent == root_ && !bypasses && (window & ~own_mask_) != own_base_) lift();
    // The event is only observed; Qt still handles it.
    return false;
}

bool close_key::eventFilter(QObject* target, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(target);
    // The modifiers must be Alt alone, so Ctrl+Alt+F4 passes through. The window manager check
    // comes last and is thus made only for this key on a widget.
    if (key->key() != Qt::Key_F4 || key->modifiers() != Qt::AltModifier || !widget ||
        window_manager_running())
        return false;
    widget->window()->close();
    return true;
}

} // namespace win::qt

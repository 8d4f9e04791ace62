/*
 * Asks sway for its window tree over the command socket, finds there the window focused before
 * this process's own, and has sway focus it by its id. Each message goes over a connection of its
 * own, and one that gets no answer ends the attempt quietly. When the window belongs to XWayland,
 * the X server is then polled until the focus has arrived there or the time is up.
 */
#include "platform/qt/typing/sway_focus.hpp"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <time.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/qt/trace.hpp"
#include "platform/qt/x11.hpp"

namespace win::qt {

namespace {

// The command socket's message kinds.
constexpr std::uint32_t run_command = 0, get_tree = 4;
constexpr char magic[] = "i3-ipc";
// The magic goes without its NUL: 6 bytes, then 4 for the length and 4 for the kind make a header
// of 14.
constexpr std::size_t magic_size = sizeof magic - 1, header_size = magic_size + 8;

// A stream socket may take fewer bytes than it is offered, hence the loop. A size of 0, as with
// the empty body of get_tree, succeeds at once.
bool write_all(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(socket, data, size);
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// An end of stream before `size` bytes have come counts as a failure, so a cut-off answer is never
// passed on.
bool read_all(int socket, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::read(socket, data, size);
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Returns sway's answer to a message of `kind`, or nothing when it cannot be asked.
std::optional<QByteArray> ask(const QByteArray& path, std::uint32_t kind, const QByteArray& body) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path must be shorter than sun_path, so that the zeroed address leaves a NUL after it.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return std::nullopt;
    std::optional<QByteArray> answer;
    char header[header_size];
    const auto length = static_cast<std::uint32_t>(body.size());
    std::memcpy(header, magic, magic_size);
    // Length and kind go in the machine's own byte order, as sway's protocol has them.
    std::memcpy(header + magic_size, &length, 4);
    std::memcpy(header + magic_size + 4, &kind, 4);
    std::uint32_t answer_length = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        write_all(s, header, header_size) && write_all(s, body.constData(), length) &&
        read_all(s, header, header_size)) {
        std::memcpy(&answer_length, header + magic_size, 4);
        QByteArray text(static_cast<qsizetype>(answer_length), '\0');
        if (read_all(s, text.data(), answer_length)) answer = text;
    }
    ::close(s);
    return answer;
}

// Sway lists floating windows apart from tiled ones; joined here, both are found by the searches
// below.
QJsonArray children_of(const QJsonObject& node) {
    QJsonArray all = node["nodes"].toArray();
    for (const QJsonValue& floating : node["floating_nodes"].toArray()) all.append(floating);
    return all;
}

// Returns the nodes from the tree's root down to the focused one; empty when none is.
QList<QJsonObject> path_to_focus(const QJsonObject& node) {
    if (node["focused"].toBool()) return {node};
    for (const QJsonValue& child : children_of(node)) {
        QList<QJsonObject> below = path_to_focus(child.toObject());
        if (!below.isEmpty()) {
            below.prepend(node);
            return below;
        }
    }
    return {};
}

std::optional<QJsonObject> child_with_id(const QJsonObject& node, qint64 id) {
    for (const QJsonValue& child : children_of(node))
        if (child.toObject()["id"].toInteger() == id) return child.toObject();
    return std::nullopt;
}

// Returns the window that was focused last below `node`, following each container's order of
// focus.
QJsonObject last_focused_below(QJsonObject node) {
    // The first id in a node's "focus" list is the child focused most recently. The descent ends
    // at a node whose list is empty or names none of its children.
    for (;;) {
        const QJsonArray order = node["focus"].toArray();
        const auto next =
            order.isEmpty() ? std::nullopt : child_with_id(node, order[0].toInteger());
        if (!next) return node;
        node = *next;
    }
}

// Returns the window focused before the focused one, empty for none.
QJsonObject focused_before(const QList<QJsonObject>& path) {
    // Climbs from the focused node's parent to the root, skipping at each level the branch it came
    // from. With a focus order of 7, 5, 9 above focused window 7, it takes 5 and descends into it;
    // with 7 alone, it goes on one level up. A path of one node starts at -1 and gives nothing.
    for (qsizetype i = path.size() - 2; i >= 0; --i) {
        const qint64 below = path[i + 1]["id"].toInteger();
        for (const QJsonValue& id : path[i]["focus"].toArray()) {
            if (id.toInteger() == below) continue;
            if (const auto other = child_with_id(path[i], id.toInteger()))
                return last_focused_below(*other);
        }
    }
    return {};
}

// Returns whether `inner` is `outer` or lies inside it: a program may keep the focus on a window
// of its own inside the one sway knows.
bool within(xcb_connection_t* c, xcb_window_t inner, xcb_window_t outer) {
    // Each step up costs a round trip to the X server, so the climb is limited to 16 windows. A
    // window directly below the root ends it, having no further parent to compare.
    for (int depth = 0; inner != XCB_WINDOW_NONE && depth < 16; ++depth) {
        if (inner == outer) return true;
        const auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, inner), nullptr));
        if (!tree || tree->parent == tree->root) return false;
        inner = tree->parent;
    }
    return false;
}

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Waits, 100 ms at most, until the X server the keyboard shows on has the focus on `window`.
void wait_for_x_focus(xcb_window_t window) {
    xcb_connection_t* c = x11_connection();
    if (!c) return;
    const long long until = now_ns() + 100'000'000;
    for (;;) {
        const auto focus = owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // The deadline is looked at after the query, so the focus is checked at least once.
        if (!focus || within(c, focus->focus, window) || now_ns() >= until) return;
        const timespec pause{0, 500'000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

QJsonObject focus_to_give_back(const QJsonObject& tree, qint64 own_pid) {
    const QList<QJsonObject> path = path_to_focus(tree);
    // When another program has the focus already, nothing is returned, so the focus is not moved
    // away from it.
    if (path.isEmpty() || path.back()["pid"].toInteger() != own_pid) return {};
    return focused_before(path);
}

void give_the_focus_back() {
    const QByteArray socket = qgetenv("SWAYSOCK");
    if (socket.isEmpty()) return;
    const std::optional<QByteArray> tree = ask(socket, get_tree, {});
    if (!tree) return;
    const QJsonObject before =
        focus_to_give_back(QJsonDocument::fromJson(*tree).object(), ::getpid());
    if (before.isEmpty()) return;
    // For a node of id 5 this gives "[con_id=5] focus".
    const QByteArray command =
        QByteArray("[con_id=") + QByteArray::number(before["id"].toInteger()) + "] focus";
    if (!ask(socket, run_command, command)) return;
    trace("typing", "focus given back");
    // Only an XWayland window has an X server's focus to wait for; its "window" field holds the X
    // window id.
    if (before["shell"].toString() != QLatin1String("xwayland")) return;
    wait_for_x_focus(static_cast<xcb_window_t>(before["window"].toInteger()));
    trace("typing", "focus back on the X11 window");
}

} // namespace win::qt

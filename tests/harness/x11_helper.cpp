// What the end-to-end tests need of X11 that the command-line tools lack:
//   x11_helper close WINDOW     sends WINDOW the close request its close box would send;
//   x11_helper maximize WINDOW  asks the window manager to maximise WINDOW, as its maximise
//                               button does;
//   x11_helper keep-clipboard   runs a clipboard manager: when a program that owns the
//                               clipboard exits, the text is taken over and served from here;
//   x11_helper tree WINDOW      prints "depth x y width height" on the screen of WINDOW (depth
//                               0) and of each window inside it that is on screen, one a line;
//   x11_helper grab-free        ends with 0 when no program holds the pointer or the keyboard
//                               (a window manager does while the user moves or sizes a window);
//   x11_helper framed           maps a window of its own and ends with 0 once the window manager
//                               has put its frame around it: the manager is then past its start;
//   x11_helper wm-done          ends with 0 once the window manager has answered a question asked
//                               after everything asked of it so far, which it then has handled;
//   x11_helper hold-focus       maps a window of its own and gives it the input focus, prints
//                               its id, then for each press and release of a key other than a
//                               modifier "press" or "release", the keysym it types (as Xlib
//                               names it, Shift and the locks applied), the key code and the
//                               time it came (the monotonic clock's milliseconds, to the
//                               microsecond), and "focus-lost" should the focus leave it;
//   x11_helper hold-focus all   the same, for modifiers as well, each line ending in the
//                               modifier state the key came under (hexadecimal);
//   x11_helper keys-down        prints the key codes the server holds down, on one line;
//   x11_helper record           prints, one a line, each key and button as the server got it and
//                               the client it went to (with the place in its window), each key grab
//                               and focus change a client asked for and each client message sent,
//                               with the server's time and the client's resource base, to see where
//                               a key went under load;
//   x11_helper window X Y W H [override-redirect | below WINDOW]
//                               maps a window of its own at X Y of size W H (one that bypasses
//                               the window manager, as a menu does, or one stacked right below
//                               WINDOW, when asked), prints its id once it is on screen and runs
//                               until killed;
//   x11_helper stacking         prints the windows on screen that lie on the root window, from
//                               the bottom up, one a line, each followed by the windows inside
//                               it (a window manager's frame holds the program's window);
//   x11_helper hold-key KEYSYM  takes the key with a passive grab on the root window, whatever
//                               the modifiers, prints "ready" and runs until killed (another
//                               program that holds a switch key);
//   x11_helper maps             prints "ready", then "map" or "unmap", the window's id and the
//                               time (as hold-focus gives it) each time a window that lies on
//                               the root window (a program's, or a window manager's frame round
//                               one) comes on the screen or leaves it;
//   x11_helper press-keys       for each line of standard input, a keysym's name, presses and
//                               releases that key through the X Test extension at once, and
//                               prints "pressed" once the server has it (a key switch pressed
//                               the moment a highlight shows, without a tool's start-up); a
//                               name after "+" only presses the key, after "-" only releases it
//                               (a switch held down).
// The manager and the recorder print "ready" once they are set up, and run until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

int close_window(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return 0;
}

int maximize(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_VERT"));
    event.xclient.data.l[2] = static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    event.xclient.data.l[3] = 1; // asked for by an ordinary program
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(display);
    return 0;
}

void print_tree(Display* display, Window window, int depth = 0) {
    XWindowAttributes seen;
    if (!XGetWindowAttributes(display, window, &seen) || seen.map_state != IsViewable) return;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, seen.root, 0, 0, &x, &y, &child);
    std::printf("%d %d %d %d %d\n", depth, x, y, seen.width, seen.height);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) print_tree(display, children[i], depth + 1);
    if (children) XFree(children);
}

int grab_free(Display* display) {
    const Window root = DefaultRootWindow(display);
    const int pointer = XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime);
    if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
    const int keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return pointer == GrabSuccess && keyboard == GrabSuccess ? 0 : 1;
}

void reply(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = request.requestor;
    event.xselection.selection = request.selection;
    event.xselection.target = request.target;
    event.xselection.property = property;
    event.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

std::string read_property(Display* display, Window window, Atom property) {
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &left, &data) == Success &&
        data) {
        text.assign(reinterpret_cast<char*>(data), count * (format / 8));
        XFree(data);
    }
    return text;
}

int keep_clipboard(Display* display) {
    const Window own =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom manager = atom(display, "CLIPBOARD_MANAGER"), save = atom(display, "SAVE_TARGETS"),
               clipboard = atom(display, "CLIPBOARD"), utf8 = atom(display, "UTF8_STRING"),
               targets = atom(display, "TARGETS"), holder = atom(display, "KEEPER_DATA");
    XSetSelectionOwner(display, manager, own, CurrentTime);
    if (XGetSelectionOwner(display, manager) != own) return 1;
    std::puts("ready");
    std::fflush(stdout);

    std::string kept;
    bool holding = false;
    std::vector<XSelectionRequestEvent> waiting; // programs asking us to save their clipboard
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest && event.xselectionrequest.selection == manager) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.target != save) {
                reply(display, request, None);
                continue;
            }
            waiting.push_back(request);
            XConvertSelection(display, clipboard, utf8, holder, own, request.time);
        } else if (event.type == SelectionNotify && event.xselection.selection == clipboard) {
            if (event.xselection.property != None) {
                kept = read_property(display, own, holder);
                XSetSelectionOwner(display, clipboard, own, CurrentTime);
                holding = XGetSelectionOwner(display, clipboard) == own;
            }
            for (const XSelectionRequestEvent& request : waiting)
                reply(display, request, request.property);
            waiting.clear();
        } else if (event.type == SelectionRequest &&
                   event.xselectionrequest.selection == clipboard) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            Atom property = request.property == None ? request.target : request.property;
            if (holding && request.target == targets) {
                const Atom offered[] = {targets, utf8};
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (holding && request.target == utf8) {
                XChangeProperty(display, request.requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(kept.data()),
                                static_cast<int>(kept.size()));
            } else {
                property = None;
            }
            reply(display, request, property);
        } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
            holding = false;
        }
    }
}

// Maps the window, asking again until it is on screen: a window manager that is still starting
// can miss a map request. The window must have StructureNotifyMask selected.
void map_until_shown(Display* display, Window window) {
    for (XEvent mapped; !XCheckTypedWindowEvent(display, window, MapNotify, &mapped);) {
        XMapWindow(display, window);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Waits until the window manager has told the window its frame.
void wait_for_extents(Display* display, Window window) {
    const Atom extents = atom(display, "_NET_FRAME_EXTENTS");
    for (;;) {
        Atom type;
        int format;
        unsigned long count, left;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &left, &data) == Success &&
            data) {
            XFree(data);
            if (count == 4) return;
        }
        XEvent changed;
        XWindowEvent(display, window, PropertyChangeMask, &changed);
    }
}

int framed(Display* display) {
    const Window own =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, own, StructureNotifyMask | PropertyChangeMask);
    map_until_shown(display, own);
    wait_for_extents(display, own);
    XCloseDisplay(display);
    return 0;
}

// A window manager handles requests in the order they came, so its answer to one asked now (the
// frame a window of ours would get) comes after it handled all that came before, such as the
// activation of a window, after which it may take its key bindings away and grab them again.
int wm_done(Display* display) {
    const Window own =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, own, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = own;
    event.xclient.message_type = atom(display, "_NET_REQUEST_FRAME_EXTENTS");
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    wait_for_extents(display, own);
    XCloseDisplay(display);
    return 0;
}

// A typing test's receiver: a program that has the focus and reads the key map afresh whenever
// it changes, as programs do, so that a symbol lent to a spare key code arrives as that symbol.
// With `modifiers`, the modifier keys are printed as well, and every key with the modifier
// state it came under, as a hexadecimal number after its time.
int hold_focus(Display* display, bool modifiers) {
    const Window own =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 600, 200, 100, 0, 0, 0);
    XStoreName(display, own, "focus holder");
    XSelectInput(display, own,
                 KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    map_until_shown(display, own);
    XSetInputFocus(display, own, RevertToParent, CurrentTime);
    XSync(display, False);
    std::printf("0x%lx\n", own);
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        timespec came{};
        clock_gettime(CLOCK_MONOTONIC, &came);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        } else if (event.type == KeyPress || event.type == KeyRelease) {
            char text[8];
            KeySym typed = NoSymbol;
            XLookupString(&event.xkey, text, sizeof text, &typed, nullptr);
            if (IsModifierKey(typed) && !modifiers) continue;
            const char* name = XKeysymToString(typed);
            std::printf("%s %s %u %lld.%03ld", event.type == KeyPress ? "press" : "release",
                        name ? name : "NoSymbol", event.xkey.keycode,
                        static_cast<long long>(came.tv_sec) * 1000 + came.tv_nsec / 1000000,
                        came.tv_nsec / 1000 % 1000);
            if (modifiers) std::printf(" %x", event.xkey.state);
            std::putchar('\n');
            std::fflush(stdout);
        } else if (event.type == FocusOut && event.xfocus.detail != NotifyInferior) {
            std::puts("focus-lost");
            std::fflush(stdout);
        }
    }
}

int print_maps(Display* display) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify && event.type != UnmapNotify) continue;
        timespec came{};
        clock_gettime(CLOCK_MONOTONIC, &came);
        std::printf("%s 0x%lx %lld.%03ld\n", event.type == MapNotify ? "map" : "unmap",
                    event.type == MapNotify ? event.xmap.window : event.xunmap.window,
                    static_cast<long long>(came.tv_sec) * 1000 + came.tv_nsec / 1000000,
                    came.tv_nsec / 1000 % 1000);
        std::fflush(stdout);
    }
}

// `below` is the window to stack it under, or None.
int show_window(Display* display, char** place, bool bypass, Window below) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = bypass;
    attributes.background_pixel = 0x3060C0;
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = std::atoi(place[0]);
    hints.y = std::atoi(place[1]);
    hints.width = std::atoi(place[2]);
    hints.height = std::atoi(place[3]);
    const Window own = XCreateWindow(
        display, DefaultRootWindow(display), hints.x, hints.y, static_cast<unsigned>(hints.width),
        static_cast<unsigned>(hints.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XSetWMNormalHints(display, own, &hints);
    XStoreName(display, own, bypass ? "test menu" : "test window");
    XSelectInput(display, own, StructureNotifyMask);
    if (below != None) {
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Below;
        XConfigureWindow(display, own, CWSibling | CWStackMode, &changes);
    }
    map_until_shown(display, own);
    std::printf("0x%lx\n", own);
    std::fflush(stdout);
    for (XEvent event;;) XNextEvent(display, &event);
}

void print_inside(Display* display, Window window) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        std::printf(" 0x%lx", children[i]);
        print_inside(display, children[i]);
    }
    if (children) XFree(children);
}

int print_stacking(Display* display) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 1;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes seen;
        if (!XGetWindowAttributes(display, children[i], &seen) || seen.map_state != IsViewable)
            continue;
        std::printf("0x%lx", children[i]);
        print_inside(display, children[i]);
        std::printf("\n");
    }
    if (children) XFree(children);
    XCloseDisplay(display);
    return 0;
}

// What the recorder prints of the X protocol's bytes; an event in a request starts at byte 12.
struct recording {
    Display* names; // a connection of its own: the recording one only delivers what it records
    std::map<unsigned long, std::string> atoms;

    unsigned long number(const unsigned char* at, int bytes) const {
        unsigned long value = 0;
        std::memcpy(&value, at, bytes); // the server sends in this machine's byte order
        return value;
    }
    const std::string& name(unsigned long atom) {
        auto found = atoms.find(atom);
        if (found != atoms.end()) return found->second;
        char* text = XGetAtomName(names, atom);
        found = atoms.emplace(atom, text ? text : "?").first;
        if (text) XFree(text);
        return found->second;
    }
    // A key or button event: its kind (KeyPress to ButtonRelease), the key code or button, the
    // window it went to and the pointer's place on the screen.
    static void device_event(int kind, unsigned long detail, unsigned long window, long x, long y,
                             const char* how) {
        const char* what[] = {"key-press", "key-release", "button-press", "button-release"};
        std::printf("%s %lu window 0x%lx at %ld,%ld%s", what[kind - KeyPress], detail, window, x, y,
                    how);
    }
    void event(const unsigned char* e) {
        const int type = e[0] & 0x7f;
        const char* sent = (e[0] & 0x80) ? " (sent)" : "";
        if (type >= KeyPress && type <= ButtonRelease) {
            device_event(type, e[1], number(e + 12, 4), short(number(e + 20, 2)),
                         short(number(e + 22, 2)), sent);
        } else if (type == FocusIn || type == FocusOut) {
            std::printf("%s window 0x%lx detail %d mode %d%s",
                        type == FocusIn ? "focus-in" : "focus-out", number(e + 4, 4), e[1], e[8],
                        sent);
        } else if (type == ClientMessage) {
            // A window manager's requests to a window (close, take the focus) come as the first
            // number of a WM_PROTOCOLS message.
            const std::string& kind = name(number(e + 8, 4));
            const bool protocol = kind == "WM_PROTOCOLS";
            std::printf("message %s%s%s window 0x%lx%s", kind.c_str(), protocol ? " " : "",
                        protocol ? name(number(e + 12, 4)).c_str() : "", number(e + 4, 4), sent);
        } else {
            std::printf("event %d%s", type, sent);
        }
    }
    void request(const unsigned char* r) {
        switch (r[0]) {
        case X_GrabKeyboard:
            std::printf("grab-keyboard window 0x%lx", number(r + 4, 4));
            break;
        case X_UngrabKeyboard:
            std::printf("ungrab-keyboard");
            break;
        case X_GrabKey:
            std::printf("grab-key code %d modifiers 0x%lx window 0x%lx", r[10], number(r + 8, 2),
                        number(r + 4, 4));
            break;
        case X_UngrabKey:
            std::printf("ungrab-key code %d modifiers 0x%lx window 0x%lx", r[1], number(r + 8, 2),
                        number(r + 4, 4));
            break;
        case X_SetInputFocus:
            std::printf("set-focus window 0x%lx", number(r + 4, 4));
            break;
        case X_SendEvent:
            std::printf("send to 0x%lx: ", number(r + 4, 4));
            event(r + 12);
            break;
        default:
            std::printf("request %d", r[0]);
        }
    }
};

void print_recorded(XPointer context, XRecordInterceptData* data) {
    auto& seen = *reinterpret_cast<recording*>(context);
    const bool from_server = data->category == XRecordFromServer;
    if (from_server || data->category == XRecordFromClient) {
        // Keys the server takes in come from no client.
        std::printf("%lu 0x%lx ", data->server_time, data->id_base);
        if (from_server)
            seen.event(data->data);
        else
            seen.request(data->data);
        std::putchar('\n');
        std::fflush(stdout);
    }
    XRecordFreeData(data);
}

int record(Display* control) {
    recording seen{XOpenDisplay(nullptr), {}};
    Display* delivery = XOpenDisplay(nullptr);
    int major = 0, minor = 0;
    if (!seen.names || !delivery || !XRecordQueryVersion(control, &major, &minor)) return 1;
    // Keys and buttons as the server took them in and as it delivered them (the server records
    // no XInput 2 event, which is how Qt takes the pointer's), key and keyboard grabs,
    // focus changes, and the events clients send, such as a window manager's close request.
    XRecordRange* ranges[4];
    for (XRecordRange*& range : ranges) range = XRecordAllocRange();
    ranges[0]->device_events = {KeyPress, ButtonRelease};
    ranges[0]->delivered_events = {KeyPress, ButtonRelease};
    ranges[0]->core_requests = {X_GrabKeyboard, X_UngrabKey};
    ranges[1]->delivered_events = {FocusIn, FocusOut};
    ranges[2]->core_requests = {X_SetInputFocus, X_SetInputFocus};
    ranges[3]->core_requests = {X_SendEvent, X_SendEvent};
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(
        control, XRecordFromServerTime | XRecordFromClientTime, &clients, 1, ranges, 4);
    for (XRecordRange* range : ranges) XFree(range);
    XSync(control, False);
    std::puts("ready");
    std::fflush(stdout);
    return XRecordEnableContext(delivery, context, print_recorded,
                                reinterpret_cast<XPointer>(&seen))
               ? 0
               : 1;
}

} // namespace

int hold_key(Display* display, const char* name) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    if (code == 0) return 1;
    XGrabKey(display, code, AnyModifier, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    for (XEvent event;;) XNextEvent(display, &event);
}

// Prints the key codes the server holds down now, on one line (empty: none).
int keys_down(Display* display) {
    char keys[32];
    XQueryKeymap(display, keys);
    const char* space = "";
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) {
            std::printf("%s%d", space, code);
            space = " ";
        }
    std::putchar('\n');
    return 0;
}

int press_keys(Display* display) {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        const char how = line[0] == '+' || line[0] == '-' ? line[0] : ' ';
        const char* name = how == ' ' ? line : line + 1;
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
        if (code == 0) {
            std::fprintf(stderr, "x11_helper: no key gives '%s'\n", name);
            return 1;
        }
        if (how != '-') XTestFakeKeyEvent(display, code, True, CurrentTime);
        if (how != '+') XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        std::puts("pressed");
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("x11_helper: cannot open the display\n", stderr);
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "close") == 0)
        return close_window(display, std::strtoul(argv[2], nullptr, 0));
    if (argc == 3 && std::strcmp(argv[1], "maximize") == 0)
        return maximize(display, std::strtoul(argv[2], nullptr, 0));
    if (argc == 2 && std::strcmp(argv[1], "keep-clipboard") == 0) return keep_clipboard(display);
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
        print_tree(display, std::strtoul(argv[2], nullptr, 0));
        XCloseDisplay(display);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "hold-focus") == 0) return hold_focus(display, false);
    if (argc == 3 && std::strcmp(argv[1], "hold-focus") == 0 && std::strcmp(argv[2], "all") == 0)
        return hold_focus(display, true);
    if (argc == 2 && std::strcmp(argv[1], "keys-down") == 0) return keys_down(display);
    if (argc == 2 && std::strcmp(argv[1], "grab-free") == 0) return grab_free(display);
    if (argc == 2 && std::strcmp(argv[1], "framed") == 0) return framed(display);
    if (argc == 2 && std::strcmp(argv[1], "wm-done") == 0) return wm_done(display);
    if (argc >= 6 && std::strcmp(argv[1], "window") == 0) {
        if (argc == 6) return show_window(display, argv + 2, false, None);
        if (argc == 7 && std::strcmp(argv[6], "override-redirect") == 0)
            return show_window(display, argv + 2, true, None);
        if (argc == 8 && std::strcmp(argv[6], "below") == 0)
            return show_window(display, argv + 2, false, std::strtoul(argv[7], nullptr, 0));
    }
    if (argc == 2 && std::strcmp(argv[1], "stacking") == 0) return print_stacking(display);
    if (argc == 2 && std::strcmp(argv[1], "record") == 0) return record(display);
    if (argc == 2 && std::strcmp(argv[1], "press-keys") == 0) return press_keys(display);
    if (argc == 2 && std::strcmp(argv[1], "maps") == 0) return print_maps(display);
    if (argc == 3 && std::strcmp(argv[1], "hold-key") == 0) return hold_key(display, argv[2]);
    std::fputs("usage: x11_helper close WINDOW | maximize WINDOW | keep-clipboard | tree WINDOW | "
               "hold-focus [all] | keys-down | "
               "grab-free | framed | wm-done | record | "
               "window X Y W H [override-redirect | below WINDOW] | stacking | maps | press-keys | "
               "hold-key KEYSYM\n",
               stderr);
    return 2;
}

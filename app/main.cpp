// The program: chooses the display, sets up Qt, installs the real screen and runs the keyboard.
// The keyboard itself knows nothing of Qt.
#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/desktop.hpp"
#include "app/estimate.hpp"
#include "app/keysyms.hpp"
#include "app/layouts.hpp"
#include "app/options.hpp"
#include "app/settings.hpp"
#include "app/state.hpp"
#include "platform/qt/conversions.hpp"
#include "platform/qt/first_drawing.hpp"
#include "platform/qt/screen.hpp"
#include "platform/rtl/cp1252.hpp"
#include "platform/rtl/rtl.hpp"
#include "platform/win/types.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"
#include "vk/check.hpp"
#include "vk/vk.hpp"

namespace {

namespace fs = std::filesystem;

// The state file's key for the desktop's consent to typing into programs, kept by the portal.
constexpr char consent_key[] = "typing.portal-restore-token";

// The program's icon at the sizes a window manager or a task bar picks from, so that it is
// drawn sharp at any scale.
constexpr std::uint8_t icon_16[] = {
#include "embedded/16.png.inc"
};
constexpr std::uint8_t icon_32[] = {
#include "embedded/32.png.inc"
};
constexpr std::uint8_t icon_64[] = {
#include "embedded/64.png.inc"
};
constexpr std::uint8_t icon_128[] = {
#include "embedded/128.png.inc"
};

QIcon program_icon() {
    using png = std::span<const std::uint8_t>;
    QIcon icon;
    for (const png picture : {png(icon_16), png(icon_32), png(icon_64), png(icon_128)})
        icon.addPixmap(win::qt::picture_of(picture.data(), picture.size(), "PNG"));
    return icon;
}

// The write end of the pipe that turns a termination signal into an event of the Qt loop.
int signal_pipe = -1;

// Only the pipe is touched here; errno is kept for whatever call the signal interrupted.
void on_signal(int) {
    const int interrupted = errno;
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(signal_pipe, &byte, 1);
    errno = interrupted;
}

// Returns false, after saying why in one line, when there is no X11 display to show the keyboard
// on. The keyboard places its own windows, which only X11 allows, so X11 is used also where a
// Wayland desktop offers it through XWayland. Whether the display answers is left to Qt's own
// connection: a connection of ours to try it first would be the server's only client, and a
// server that resets when its last client leaves may then turn Qt away.
bool choose_platform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(
            "quillomar-vk: the keyboard needs an X11 display, which this Wayland session does"
            " not offer (DISPLAY is not set): turn on XWayland in the desktop's settings or log"
            " in to an X11 session\n",
            stderr);
        return false;
    }
    std::fputs("quillomar-vk: no display to show the keyboard on (DISPLAY is not set)\n", stderr);
    return false;
}

// Says `line` on standard error as the program's own. It may echo what a file, the command line
// or the environment held: their control bytes are shown escaped, and cannot act on a terminal.
void say(const std::string& line) {
    std::fprintf(stderr, "quillomar-vk: %s\n", rtl::printable(line).c_str());
}

// Qt's own words when it cannot reach the display are a page of misleading advice and an abort;
// one line and a failing exit say what went wrong. Its warnings on the way there say the same.
void quiet_start_up(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) return;
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        say("cannot open the display \"" + qgetenv("DISPLAY").toStdString() + "\"");
    } else {
        say("cannot show the keyboard: " + text.section('\n', 0, 0).toStdString());
    }
    std::_Exit(1);
}

// A terminated keyboard still ends its run properly, so the clipboard manager gets the text.
// Returns what turns SIGTERM, SIGINT and SIGHUP into a quit of `screen`, to be kept no longer
// than the screen; null when there is no pipe for it (the signals then end the program at once).
// A full pipe drops the byte: one in it is enough. Calls the signal interrupts go on.
std::unique_ptr<QSocketNotifier> quit_on_signals(win::qt::screen& screen) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    signal_pipe = ends[1];
    auto notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
    QSocketNotifier* n = notifier.get();
    QObject::connect(n, &QSocketNotifier::activated, n, [&screen, n] {
        n->setEnabled(false);
        screen.quit();
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return notifier;
}

// --check: the problems of every file on standard output, a file that cannot be read on standard
// error; the exit status is the worst outcome of them all.
int check_layouts(const std::vector<std::string>& files) {
    int status = vk::check_clean;
    for (const std::string& file : files) {
        std::string report;
        const int outcome = vk::check_file(file, file, report, app::keysym_named);
        std::fputs(report.c_str(), outcome == vk::check_unreadable ? stderr : stdout);
        status = std::max(status, outcome);
    }
    return status;
}

// Returns the first of LAYOUT1.KMF to LAYOUT99.KMF that the layouts folder does not hold, as a
// UTF-8 name; ".KMF" when all are taken.
std::string free_layout_name() {
    for (int n = 1; n <= 99; ++n) {
        const std::string name = "LAYOUT" + std::to_string(n) + ".KMF";
        if (rtl::access(name, 0) != 0) return name;
    }
    return ".KMF";
}

// Returns the height most of the layout's keys have (the middle one of their heights), 0 before
// a layout is read.
int layout_key_height() {
    std::vector<int> heights;
    for (std::int16_t id = 0; id < vk::table_size; ++id)
        if (vk::on_layout(id)) heights.push_back(vk::app().l[id]);
    if (heights.empty()) return 0;
    std::ranges::nth_element(heights, heights.begin() + std::ssize(heights) / 2);
    return heights[heights.size() / 2];
}

// Dwell and scanning, when chosen, on every window. The keyboard's edit controls are scanned as
// a row of their own.
void use_access(win::qt::screen& screen, const app::settings& settings) {
    const win::qt::access::settings& chosen = settings.access;
    if (!chosen.dwelling() && !chosen.scanning()) return;
    screen.use_access(chosen, {vk::dialog_keyboard,
                               {vk::id_down, vk::id_up, vk::id_left, vk::id_right, vk::id_edit,
                                vk::id_position, vk::id_size},
                               vk::dialog_new_file,
                               vk::id_new_name,
                               free_layout_name,
                               [&screen] {
                                   if (!screen.held_hidden()) return false;
                                   screen.hold_hidden(false);
                                   return true;
                               },
                               std::string(vk::save_question),
                               layout_key_height});
}

// Returns the settings of the file and the command line; each line of the file that cannot be
// used is named on standard error, and the program starts all the same.
app::settings settings_of(const app::options& options) {
    const bool named = !options.settings_file.empty();
    std::vector<std::string> problems;
    app::settings settings = app::load_settings(
        named ? options.settings_file : app::settings_path(), named, options.settings, problems);
    for (const std::string& problem : problems) say(problem);
    return settings;
}

// Returns the absolute path of the layout `name` (as the keyboard names it: in Windows-1252, or
// as the command line gave it).
std::string layout_path(const std::string& name) {
    std::error_code error;
    return fs::absolute(rtl::host_path(name, vk::ini_file_naming()), error)
        .lexically_normal()
        .string();
}

// Returns the state file's key for the zoom factor of the layout `name`: under the absolute
// path, so that a layout renamed, moved or new starts at 1.
std::string zoom_key(const std::string& name) {
    return std::string(app::zoom_key_start) + layout_path(name);
}

// Returns the factor kept under `key`, 1 when there is none or it is no number.
double kept_zoom(const app::state_file& state, const std::string& key) {
    const std::optional<std::string> text = state.get(key);
    if (!text) return 1;
    double factor = 1;
    const char* end = text->data() + text->size();
    const auto [stop, failure] = std::from_chars(text->data(), end, factor);
    return failure == std::errc() && stop == end && std::isfinite(factor) ? factor : 1;
}

// The state file's key for the layout a keyboard that shows on text focus opens next time.
constexpr char last_layout_key[] = "auto-show.layout";

// Returns the layout to open: the one on the command line; for a keyboard that shows on text
// focus, else the one it had last, where that is still there; else none (the file choice).
std::string layout_to_open(const app::options& options, const app::settings& settings,
                           const app::state_file& state) {
    if (!options.files.empty()) return options.files.front();
    if (!settings.auto_show) return {};
    const std::string last = state.get(last_layout_key).value_or(std::string());
    std::error_code error;
    return !last.empty() && fs::is_regular_file(last, error) ? last : std::string();
}

// Returns `factor` as the shortest text that reads back as the same number.
std::string zoom_text(double factor) {
    char text[32];
    const auto [end, failure] = std::to_chars(std::begin(text), std::end(text), factor);
    return failure == std::errc() ? std::string(text, end) : "1";
}

// --forget-words: the learnt words lie in the layouts folder, where the program runs.
int forget_words() {
    std::error_code error;
    const fs::path words = fs::absolute(rtl::host_path(app::learnt_words), error);
    const bool removed = fs::remove(words, error);
    if (error) {
        std::fprintf(stderr, "quillomar-vk: %s: cannot be deleted (%s)\n", words.c_str(),
                     error.message().c_str());
        return 1;
    }
    std::printf(removed ? "quillomar-vk: the learnt words are forgotten (%s deleted)\n"
                        : "quillomar-vk: no learnt words to forget (%s)\n",
                words.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const app::options options = app::parse_options({argv + std::min(argc, 1), argv + argc});
    switch (options.what) {
    case app::options::action::help:
        std::fputs(app::usage_text().c_str(), stdout);
        return 0;
    case app::options::action::version:
        std::fputs(app::version_text().c_str(), stdout);
        return 0;
    case app::options::action::error:
        say(options.error);
        std::fputs("Try 'quillomar-vk --help' for more information.\n", stderr);
        return 2;
    case app::options::action::check:
        return check_layouts(options.files);
    case app::options::action::show:
    case app::options::action::hide:
    case app::options::action::toggle:
        if (const std::optional<int> status = app::tell_running_keyboard(argc, argv, options.what))
            return *status;
        break;
    default:
        break;
    }
    if (options.what == app::options::action::forget_words) return forget_words();
    const app::settings settings = settings_of(options);
    if (options.what == app::options::action::estimate)
        return app::estimate_command(
            options.estimate_text, options.learn_from,
            options.files.empty() ? std::string() : options.files.front(),
            {static_cast<std::size_t>(settings.predict_words > 0 ? settings.predict_words : 5),
             settings.access.scan, !settings.access.step_switch.empty()});
    if (!choose_platform()) return 1;
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    // The font configuration is read while Qt connects to the display and the accessibility
    // bridge connects to the session bus.
    std::jthread fonts(FcInit);
    const QtMessageHandler previous = qInstallMessageHandler(quiet_start_up);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    // Qt shares out large fills and picture conversions among a pool of threads, which it
    // starts while it draws the first window; one helper starts sooner than one per processor,
    // and this program's pictures are small.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName("quillomar-vk");
    QGuiApplication::setDesktopFileName("quillomar-vk");
    // The icon is the window manager's to show, no part of the first window's drawing.
    const win::qt::first_drawing icon([] { QApplication::setWindowIcon(program_icon()); });

    std::vector<std::string> state_problems;
    app::state_file state(app::state_path(), state_problems);
    for (const std::string& problem : state_problems) say(problem);
    app::seed_layouts_folder(state, win::program_file);
    win::qt::screen screen;
    // The bridge is made when first asked for, and waits for the bus to answer.
    QAccessible::isActive();
    // Qt would read the configuration again from the start if it found it still being read.
    fonts.join();
    screen.sound().preload(fs::absolute(rtl::host_path("KEYHIT.WAV")).string());
    const std::unique_ptr<QSocketNotifier> quitter = quit_on_signals(screen);
    const win::HINSTANCE instance = win::RegisterModule(resources::program_resources());
    // Typing into another program needs that program to keep the focus.
    if (settings.type) {
        screen.never_focus(vk::dialog_keyboard);
        screen.type_into_programs(
            {[&state] { return state.get(consent_key).value_or(std::string()); },
             [&state](const std::string& token) { state.set(consent_key, token); }});
    }
    if (settings.on_top) screen.keep_on_top(vk::dialog_keyboard);
    vk::app().type_into_focus = settings.type;
    vk::app().row.words = static_cast<std::int16_t>(settings.predict_words);
    vk::app().row.learn = settings.learn_words;
    vk::app().keysym_named = app::keysym_named;
    use_access(screen, settings);
    // The keyboard window is made once its layout is chosen, which names its factor.
    std::string layout_zoom_key;
    if (settings.zoom)
        screen.zoom_with_size(vk::dialog_keyboard, [&state, &layout_zoom_key] {
            layout_zoom_key = zoom_key(vk::app().ini_file);
            return kept_zoom(state, layout_zoom_key);
        });
    if (!settings.dock.empty())
        screen.dock(vk::dialog_keyboard,
                    settings.dock == "top" ? win::qt::dock_edge::top : win::qt::dock_edge::bottom);
    const app::desktop desktop(screen, settings, options.what != app::options::action::run,
                               program_icon);
    const std::string layout = layout_to_open(options, settings, state);
    const int status = vk::WinMain(instance, win::HINSTANCE{}, layout.c_str(), win::SW_SHOWNORMAL);
    if (!vk::app().not_opened.empty()) say(layout + ": " + vk::app().not_opened);
    if (!layout_zoom_key.empty()) state.set(layout_zoom_key, zoom_text(screen.zoom_factor()));
    if (settings.auto_show) state.set(last_layout_key, layout_path(vk::app().ini_file));
    if (state.save() != 0)
        say(state.path() + ": cannot be written (" + rtl::error_text(errno) + ")");
    return status;
}

#include "app/options.hpp"

#include <utility>

namespace app {

options parse_options(const std::vector<std::string>& words) {
    options result;
    bool only_files = false;
    const auto fail = [&result](std::string why) {
        result.what = options::action::error;
        result.error = std::move(why);
        return result;
    };
    for (const std::string& word : words) {
        if (only_files || word.empty() || word[0] != '-' || word == "-") {
            result.files.push_back(word);
        } else if (word == "--") {
            only_files = true;
        } else if (word == "--help" || word == "-h") {
            return options{options::action::help};
        } else if (word == "--version") {
            return options{options::action::version};
        } else if (word == "--check") {
            result.what = options::action::check;
        } else if (word == "--type") {
            result.type = true;
        } else {
            return fail("unknown option '" + word + "'");
        }
    }
    if (result.what == options::action::check) {
        if (result.files.empty()) return fail("--check needs at least one file");
        if (result.type) return fail("--check and --type do not go together");
    } else if (result.files.size() > 1) {
        return fail("only one layout can be opened at a time");
    }
    return result;
}

std::string usage_text() {
    return "Usage: quillomar-vk [--type] [LAYOUT.KMF]\n"
           "       quillomar-vk --check FILE...\n"
           "\n"
           "An on-screen keyboard: click keys to compose text, then \"Copy Text\" to put it on\n"
           "the clipboard. It starts in the layouts folder with a choice of its .KMF layouts.\n"
           "\n"
           "  LAYOUT.KMF     open this layout at once, as if chosen from the choice of layouts\n"
           "  --type         also type each key into the program that has the input focus\n"
           "                 (X11, through the X Test extension): the keyboard window then\n"
           "                 never takes the focus; Enter, Tab and Back Space type those keys\n"
           "  --check FILE   read each file as the keyboard does and report every problem as\n"
           "                 FILE:LINE: message, without a display (exit 0 when all are clean,\n"
           "                 1 with problems, 2 when a file cannot be read)\n"
           "  -h, --help     show this text and exit\n"
           "  --version      show the version and exit\n"
           "\n"
           "Exit status: 0 when the keyboard was closed, 1 when it could not start,\n"
           "2 for a wrong command line. See quillomar-vk(1).\n";
}

std::string version_text() {
    return "quillomar-vk " VK_VERSION "\n"
           "License GPL-3.0-or-later: GNU General Public License, version 3 or later.\n"
           "This is free software: you may change and share it. There is NO WARRANTY,\n"
           "to the extent permitted by law.\n";
}

} // namespace app

/*
 * Stores the module handle first, since dialog creation takes it, then the new window both under
 * its id and as the current one, before vk::constr_keyb1 runs.
 */
#include "tests/support/keyboard_window.hpp"

#include "mox/moxdialg.hpp"
#include "platform/win/win.hpp"
#include "resources/resources.hpp"
#include "vk/vk.hpp"

namespace test_support {

void make_keyboard_window() {
    mox::runner_state& r = mox::runner();
    r.hInst2 = win::RegisterModule(resources::program_resources());
    r.hWnd_mox_dialog_id[vk::dialog_keyboard] =
        win::CreateDialog(r.hInst2, vk::dialog_keyboard, win::HWND{}, mox::DLGPROC);
    r.hWnd_mox_dialog = r.hWnd_mox_dialog_id[vk::dialog_keyboard];
    vk::constr_keyb1();
}

} // namespace test_support

// How the X route reads the server's key map for a keysym, in the parts that need no server:
// which level a key gives under some modifiers, and which of its groups it shows.
#pragma once

#include <X11/XKBlib.h>

namespace win::qt {

// Returns the level that a key of type `type` gives under the modifiers `mods`: the level of
// the type's active entry for the modifiers it heeds, else the first.
int level_of(const XkbKeyTypeRec& type, unsigned mods);

// Returns the group a key of `groups` groups shows in the keyboard's `group` (groups past its
// last wrap round, as they do by default); -1 for a key without groups.
int group_of_key(int group, int groups);

} // namespace win::qt

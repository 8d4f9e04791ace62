#include "vk/vk.hpp"

#include <algorithm>
#include <cstddef>

namespace vk {
namespace {

// One row of the key table: identifier, section label in the key map file, key caption.
struct key_row {
    std::int16_t id;
    std::string_view section;
    std::string_view caption;
};

constexpr key_row key_rows[] = {
    {10, "[k]", "K"},
    {11, "[l]", "L"},
    {12, "[m]", "M"},
    {13, "[n]", "N"},
    {14, "[o]", "O"},
    {15, "[p]", "P"},
    {16, "[q]", "Q"},
    {17, "[r]", "R"},
    {18, "[s]", "S"},
    {19, "[t]", "T"},
    {20, "[u]", "U"},
    {21, "[v]", "V"},
    {22, "[w]", "W"},
    {23, "[x]", "X"},
    {24, "[y]", "Y"},
    {25, "[z]", "Z"},
    {26, "[rshift]", "Shift"},
    {27, "[main]", ""},
    {28, "[copy]", ""},
    {29, "[]", ""},
    {30, "[]", ""},
    {31, "[]", ""},
    {32, "[]", ""},
    {33, "[]", ""},
    {34, "[]", ""},
    {35, "[hide]", ""},
    {36, "[]", ""},
    {37, "[]", ""},
    {38, "[a]", "A"},
    {39, "[b]", "B"},
    {40, "[c]", "C"},
    {41, "[d]", "D"},
    {42, "[e]", "E"},
    {43, "[f]", "F"},
    {44, "[g]", "G"},
    {45, "[h]", "H"},
    {46, "[i]", "I"},
    {47, "[j]", "J"},
    {48, "[textarea]", ""},
    {49, "[enter]", "Enter"},
    {50, "[lsquareb]", "[  {"},
    {51, "[rsquareb]", "]  }"},
    {52, "[tab]", "Tab"},
    {53, "[capsl]", "Caps Lock"},
    {54, "[apost]", "'  @"},
    {55, "[colon]", ";  :"},
    {56, "[ocb]", "`  \xAC"},
    {57, "[1]", "1  !"},
    {58, "[2]", "2  \""},
    {59, "[3]", "3  \xA3"},
    {60, "[4]", "4  $"},
    {61, "[5]", "5  %"},
    {62, "[6]", "6  ^"},
    {63, "[8]", "8  *"},
    {64, "[0]", "0  )"},
    {65, "[minus]", "-  _"},
    {66, "[equals]", "=  +"},
    {67, "[bckspc]", "Back Space"},
    {68, "[lshift]", "Shift"},
    {69, "[bslash]", "\\  |"},
    {70, "[comma]", ",  <"},
    {71, "[period]", ".  >"},
    {72, "[fslash]", "/  ?"},
    {73, "[#]", "#  ~"},
    {74, "[space]", "Space Bar"},
    {75, "[about]", "About"},
    {76, "[7]", "7  &&"},
    {77, "[9]", "9  ("},
    {78, "[clear]", "Clear String"},
};

// What each typing key appends, by identifier; identifiers without output are absent.
struct output_row {
    std::int16_t id;
    key_output out;
};

constexpr output_row output_rows[] = {
    {10, {"k", "K", true}}, {11, {"l", "L", true}}, {12, {"m", "M", true}},
    {13, {"n", "N", true}}, {14, {"o", "O", true}}, {15, {"p", "P", true}},
    {16, {"q", "Q", true}}, {17, {"r", "R", true}}, {18, {"s", "S", true}},
    {19, {"t", "T", true}}, {20, {"u", "U", true}}, {21, {"v", "V", true}},
    {22, {"w", "W", true}}, {23, {"x", "X", true}}, {24, {"y", "Y", true}},
    {25, {"z", "Z", true}}, {38, {"a", "A", true}}, {39, {"b", "B", true}},
    {40, {"c", "C", true}}, {41, {"d", "D", true}}, {42, {"e", "E", true}},
    {43, {"f", "F", true}}, {44, {"g", "G", true}}, {45, {"h", "H", true}},
    {46, {"i", "I", true}}, {47, {"j", "J", true}}, {49, {"\n", "\n"}},
    {50, {"[", "{"}},       {51, {"]", "}"}},       {52, {"     ", "     "}},
    {54, {"'", "@"}},       {55, {";", ":"}},       {56, {"`", "\xAC"}},
    {57, {"1", "!"}},       {58, {"2", "\""}},      {59, {"3", "\xA3"}},
    {60, {"4", "$"}},       {61, {"5", "%"}},       {62, {"6", "^"}},
    {63, {"8", "*"}},       {64, {"0", ")"}},       {65, {"-", "_"}},
    {66, {"=", "+"}},       {69, {"\\", "|"}},      {70, {",", "<"}},
    {71, {".", ">"}},       {72, {"/", "?"}},       {73, {"#", "~"}},
    {74, {" ", " "}},       {76, {"7", "&"}},       {77, {"9", "("}},
};

// The run's keyboard state.
state the_state;

} // namespace

state& app() {
    return the_state;
}

void getdata() {
    state& s = app();
    for (auto& caption : s.button_meaning) caption.clear();
    for (const key_row& row : key_rows) {
        s.section[row.id] = row.section;
        s.button_meaning[row.id] = row.caption;
    }
}

const key_output* output_of(std::int16_t id) {
    const auto* row = std::find_if(std::begin(output_rows), std::end(output_rows),
                                   [id](const output_row& r) { return r.id == id; });
    return row == std::end(output_rows) ? nullptr : &row->out;
}

} // namespace vk

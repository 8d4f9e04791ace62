/*
 * Joins the dialog templates and bitmaps into one table, built on the first call.
 */
#include "resources/resources.hpp"

namespace resources {

const win::module_resources& program_resources() {
    static const win::module_resources table{dialog_templates(), bitmaps()};
    return table;
}

} // namespace resources

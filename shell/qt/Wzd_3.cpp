/*
 * Sets up the Page URL Filter page, limiting each edit to its TaskOptions page field's length.
 */
#include "shell/qt/Wzd_3.h"

#include "core/TaskOptions.h"

namespace kv {

CWzd_3::CWzd_3()
    : CWzdPatterns(IDD, "Page URL Include Filters", "Page URL Exclude Filters",
                   TaskOptions().pageInclude.kMaxLength, TaskOptions().pageExclude.kMaxLength)
{
}

} // namespace kv

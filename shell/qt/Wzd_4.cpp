/*
 * Sets up the Picture URL Filter page, limiting each edit to its TaskOptions picture field's
 * length.
 */
#include "shell/qt/Wzd_4.h"

#include "core/TaskOptions.h"

namespace kv {

CWzd_4::CWzd_4()
    : CWzdPatterns(IDD, "Picture URL Include Filters", "Picture URL Exclude Filters",
                   TaskOptions().pictureInclude.kMaxLength, TaskOptions().pictureExclude.kMaxLength)
{
}

} // namespace kv

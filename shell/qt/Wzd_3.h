#pragma once
// New-task wizard page "Page URL Filter" (template 382): the page URL
// include (1060) and exclude (1061) patterns.
#include "shell/qt/WzdPatterns.h"

namespace kv {

class CWzd_3 : public CWzdPatterns {
public:
    enum { IDD = 382 };
    CWzd_3();
};

} // namespace kv

#pragma once
// New-task wizard page "Picture URL Filter" (template 383): the picture URL
// include (1060) and exclude (1061) patterns. The exclude field is one byte
// shorter than the others, and so is its edit.
#include "shell/qt/WzdPatterns.h"

namespace kv {

class CWzd_4 : public CWzdPatterns {
public:
    enum { IDD = 383 };
    CWzd_4();
};

} // namespace kv

#pragma once
// The calling thread's last error of the session layer.
#include "platform/inet/Inet.h"

namespace kv::inet {

// Records the error for InternetGetLastError; returns false, so that a
// failing step can end with "return SetLastError(...)".
bool SetLastError(InetError error);

} // namespace kv::inet

// SPDX-License-Identifier: MIT
// The standard streams on Windows: a handle that a file opened later gets is never one of
// them, and there is no SIGPIPE; only a missing standard output needs noting.
#include <windows.h>

#include "ending/output_check.h"

namespace ending {

void guardOutput() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        noteOutputClosedAtStart();
    }
}

}  // namespace ending

// SPDX-License-Identifier: MIT
// The stopping port: one look at the stop request before each call, a load of one atomic.
#include "ending/stopping_port.h"

namespace ending {

void StoppingPort::beforeEachCall() {
    if (stop_.stopRequested()) {
        inner().CLOSECOM();
        stop_.endProgram();
    }
}

}  // namespace ending

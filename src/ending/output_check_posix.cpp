// SPDX-License-Identifier: MIT
// The standard streams on Linux: a closed one is held by /dev/null, and SIGPIPE is ignored.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "ending/output_check.h"

namespace ending {

void guardOutput() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open gives the lowest free number: this one, as the lower ones are open.
        const int held = ::open("/dev/null", O_RDWR);
        if (fd == STDOUT_FILENO) {
            noteOutputClosedAtStart();
        }
        if (held >= 0 && held != fd) {
            ::close(held);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace ending

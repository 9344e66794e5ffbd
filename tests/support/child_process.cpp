// SPDX-License-Identifier: MIT
// Checks run in a child process: fork, a pipe for the report, waitpid.
#include "support/child_process.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace tarvik_test {

std::string inChild(const std::function<std::string()>& body) {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        return "no pipe for the child";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "no child process";
    }
    if (child == 0) {
        ::close(ends[0]);
        std::string said;
        try {
            said = body();
        } catch (const std::exception& error) {
            said = std::string("threw: ") + error.what();
        }
        for (std::size_t done = 0; done < said.size();) {
            const ssize_t written = ::write(ends[1], said.data() + done, said.size() - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string said;
    char block[512];
    ssize_t got = 0;
    while ((got = ::read(ends[0], block, sizeof block)) > 0) {
        said.append(block, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return said + " (the child ended with status " + std::to_string(status) + ")";
    }
    return said;
}

std::string check(bool holds, const std::string& what) {
    return holds ? std::string() : what + "; ";
}

std::string ownMounts() {
    if (::geteuid() != 0) {
        return "SKIP: needs root for a mount namespace of its own";
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("SKIP: no mount namespace of its own (") + std::strerror(errno) + ")";
    }
    return "";
}

std::string becomeNobody() {
    if (::geteuid() != 0) {
        return "SKIP: needs root to become another user";
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        return std::string("SKIP: cannot become nobody (") + std::strerror(errno) + ")";
    }
    return "";
}

}  // namespace tarvik_test

// SPDX-License-Identifier: MIT
// Pseudo-terminals for the tests: the master side opened here, the slave side named.
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tarvik_test {

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error_ = std::string("pseudo-terminal: ") + std::strerror(errno);
        return;
    }
    const char* slave = ptsname(master_);
    if (slave == nullptr) {
        error_ = "pseudo-terminal: no slave name";
        return;
    }
    slavePath_ = slave;
}

PseudoTerminal::~PseudoTerminal() {
    if (master_ >= 0) {
        ::close(master_);
    }
}

PtyDevice::PtyDevice() {
    if (!terminal_.ok()) {
        error_ = terminal_.error();
        return;
    }
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "tarvik-test-XXXXXX").string();
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) {
        error_ = std::string("temporary folder: ") + std::strerror(errno);
        return;
    }
    folder_ = folder.data();
    linkPath_ = devicePrefix() + "0";
    if (symlink(terminal_.slavePath().c_str(), linkPath_.c_str()) != 0) {
        error_ = std::string("device link: ") + std::strerror(errno);
        linkPath_.clear();
        return;
    }
    ok_ = true;
}

PtyDevice::~PtyDevice() {
    if (!linkPath_.empty()) {
        unlink(linkPath_.c_str());
    }
    if (!folder_.empty()) {
        rmdir(folder_.c_str());
    }
}

}  // namespace tarvik_test

// SPDX-License-Identifier: MIT
// Every kind of target a writer of files meets (POSIX), and what must become of each: a new or
// replaced file holds what the writer wrote and keeps the mode of the one it replaced; a link's
// file is written; whatever is no file (a folder, a FIFO, /dev/null in a private /dev) or a file
// of two names is refused and left as it was; a user who may not write there is refused; a full
// disk leaves the old file whole. Nothing else in the folder is touched, no temporary file is
// left. One table, run for every writer the programs have.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarvik_test {

struct FileWriterUnderTest {
    std::string extension;  // of the files it writes: ".vcd"
    // Writes the file at `path`; throws (std::exception) saying why when it cannot.
    std::function<void(const std::string& path)> write;
    // Whether the file at `path` holds what write() writes.
    std::function<bool(const std::string& path)> wrote;
};

struct TargetKindsReport {
    std::vector<std::string> failures;  // "a FIFO: ...", one per row that did not hold
    std::vector<std::string> skipped;   // rows that cannot run here, and why (root, namespaces)
    std::string text() const;           // both, one per line
};

TargetKindsReport checkTargetKinds(const FileWriterUnderTest& writer);

}  // namespace tarvik_test

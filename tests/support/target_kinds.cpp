// SPDX-License-Identifier: MIT
// Every kind of target a writer meets: one row each, in a folder of its own.
#include "support/target_kinds.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace tarvik_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kOld = "the old file, kept";

struct Stat {
    mode_t mode = 0;
    uid_t user = 0;
    ino_t node = 0;
};

Stat statOf(const fs::path& path) {
    struct stat found {};
    ::lstat(path.c_str(), &found);
    return {found.st_mode, found.st_uid, found.st_ino};
}

// What the writer's attempt gave: "" when it wrote, its error otherwise.
std::string attempt(const FileWriterUnderTest& writer, const fs::path& path) {
    try {
        writer.write(path.string());
        return "";
    } catch (const std::exception& error) {
        const std::string what = error.what();
        return what.empty() ? "refused without a reason" : what;
    }
}

// A refusal that says `why`, or what happened instead.
std::string refused(const std::string& error, const std::string& why) {
    if (error.empty()) {
        return "written; ";
    }
    return check(error.find(why) != std::string::npos, "refused with \"" + error + "\"");
}

std::string written(const FileWriterUnderTest& writer, const std::string& error,
                    const fs::path& file) {
    return check(error.empty(), "refused with \"" + error + "\"") +
           check(error.empty() && writer.wrote(file.string()), "does not hold what was written");
}

using Row = std::function<std::string(const FileWriterUnderTest&, const fs::path& folder)>;

std::string missingFile(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path file = folder / ("new" + writer.extension);
    const mode_t saved = ::umask(027);
    const std::string error = attempt(writer, file);
    ::umask(saved);
    return written(writer, error, file) +
           check((statOf(file).mode & 07777) == 0640, "not the mode umask 027 gives") +
           check(namesIn(folder) == std::set<std::string>{file.filename()}, "more in the folder");
}

std::string regularFile(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path file = folder / ("old" + writer.extension);
    putFile(file, kOld);
    ::chmod(file.c_str(), 0600);
    const std::string error = attempt(writer, file);
    return written(writer, error, file) +
           check((statOf(file).mode & 07777) == 0600, "its mode 0600 not kept") +
           check(namesIn(folder) == std::set<std::string>{file.filename()}, "more in the folder");
}

std::string linkToFile(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path data = folder / "data";
    const fs::path link = folder / ("link" + writer.extension);
    putFile(data, kOld);
    ::chmod(data.c_str(), 0640);
    fs::create_symlink("data", link);
    const std::string error = attempt(writer, link);
    return written(writer, error, data) + check(fs::is_symlink(link), "the link was replaced") +
           check((statOf(data).mode & 07777) == 0640, "the file's mode 0640 not kept") +
           check(namesIn(folder) == std::set<std::string>{"data", link.filename()},
                 "more in the folder");
}

std::string danglingLink(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path link = folder / ("link" + writer.extension);
    fs::create_symlink("named", link);
    const std::string error = attempt(writer, link);
    return written(writer, error, folder / "named") +
           check(fs::is_symlink(link), "the link was replaced") +
           check(namesIn(folder) == std::set<std::string>{"named", link.filename()},
                 "more in the folder");
}

std::string aFolder(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path target = folder / ("folder" + writer.extension);
    fs::create_directory(target);
    putFile(target / "inside", kOld);
    return refused(attempt(writer, target), "is a folder") +
           check(contentOf(target / "inside") == kOld, "its file changed") +
           check(namesIn(folder) == std::set<std::string>{target.filename()}, "more in the folder");
}

std::string aFifo(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path target = folder / ("pipe" + writer.extension);
    ::mkfifo(target.c_str(), 0644);
    return refused(attempt(writer, target), "is a FIFO") +
           check(S_ISFIFO(statOf(target).mode), "no longer a FIFO") +
           check(namesIn(folder) == std::set<std::string>{target.filename()}, "more in the folder");
}

std::string twoNames(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path one = folder / ("one" + writer.extension);
    const fs::path two = folder / "two";
    putFile(one, kOld);
    fs::create_hard_link(one, two);
    return refused(attempt(writer, one), "has 2 names") +
           check(contentOf(two) == kOld && fs::hard_link_count(one) == 2, "the names parted") +
           check(namesIn(folder) == std::set<std::string>{one.filename(), "two"},
                 "more in the folder");
}

std::string devNull(const FileWriterUnderTest& writer, const fs::path& /*folder*/) {
    return inChild([&writer] {
        if (std::string own = ownMounts(); !own.empty()) {
            return own;
        }
        if (::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k,mode=0755") != 0 ||
            ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) {
            return std::string("SKIP: no private /dev (") + std::strerror(errno) + ")";
        }
        const Stat before = statOf("/dev/null");
        const std::string error = attempt(writer, "/dev/null");
        const Stat after = statOf("/dev/null");
        return refused(error, "is a device") +
               check(after.mode == before.mode && after.node == before.node, "the node changed") +
               check(namesIn("/dev") == std::set<std::string>{"null"}, "more in /dev");
    });
}

std::string readOnlyFolderOfNobody(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path shut = folder / "shut";
    fs::create_directory(shut);
    const int owned = ::chown(shut.c_str(), kNobody, kNobody);
    ::chmod(shut.c_str(), 0555);
    const std::string said = inChild([&] {
        if (owned != 0) {
            return std::string("SKIP: needs root to give a folder to nobody");
        }
        if (std::string user = becomeNobody(); !user.empty()) {
            return user;
        }
        return refused(attempt(writer, shut / ("new" + writer.extension)), "Permission denied");
    });
    ::chmod(shut.c_str(), 0755);
    return said + (said.starts_with("SKIP: ") ? "" : check(namesIn(shut).empty(), "left a file"));
}

std::string folderOfNobody(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path own = folder / "own";
    fs::create_directory(own);
    const int owned = ::chown(own.c_str(), kNobody, kNobody);
    const fs::path file = own / ("new" + writer.extension);
    const std::string said = inChild([&] {
        if (owned != 0) {
            return std::string("SKIP: needs root to give a folder to nobody");
        }
        if (std::string user = becomeNobody(); !user.empty()) {
            return user;
        }
        return written(writer, attempt(writer, file), file);
    });
    return said + (said.starts_with("SKIP: ")
                       ? ""
                       : check(statOf(file).user == kNobody, "not nobody's file") +
                             check(namesIn(own).size() == 1, "more in the folder"));
}

// A disk image of 2 MiB, loop-mounted in the child's own namespace, filled up beside the old
// file.
std::string fullDisk(const FileWriterUnderTest& writer, const fs::path& folder) {
    const fs::path image = folder / "disk.img";
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    return inChild([&] {
        if (std::string own = ownMounts(); !own.empty()) {
            return own;
        }
        const std::string make = "truncate -s 2M '" + image.string() + "' && mke2fs -q -F -m 0 '" +
                                 image.string() + "' >/dev/null 2>&1 && mount -o loop '" +
                                 image.string() + "' '" + disk.string() + "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) {
            return std::string("SKIP: no loop-mounted ext2 image (mke2fs and a loop device)");
        }
        const fs::path old = disk / ("old" + writer.extension);
        putFile(old, kOld);
        const int filler = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            while (::write(filler, block.data(), size) > 0) {
            }
        }
        ::close(filler);
        const std::string error = attempt(writer, old);
        std::string failures =
            refused(error, "No space left on device") +
            check(contentOf(old) == kOld, "the old file changed") +
            check(namesIn(disk) ==
                      std::set<std::string>{"filler", "lost+found", old.filename().string()},
                  "a temporary file left");
        ::umount2(disk.c_str(), MNT_DETACH);
        return failures;
    });
}

}  // namespace

std::string TargetKindsReport::text() const {
    std::string text;
    for (const std::string& line : failures) {
        text += line + "\n";
    }
    for (const std::string& line : skipped) {
        text += "skipped: " + line + "\n";
    }
    return text;
}

TargetKindsReport checkTargetKinds(const FileWriterUnderTest& writer) {
    const std::pair<const char*, Row> rows[] = {
        {"a missing file", missingFile},
        {"a regular file", regularFile},
        {"a link to a file", linkToFile},
        {"a dangling link", danglingLink},
        {"a folder", aFolder},
        {"a FIFO", aFifo},
        {"a file of two names", twoNames},
        {"/dev/null in a private /dev", devNull},
        {"a read-only folder, as nobody", readOnlyFolderOfNobody},
        {"a folder of its own, as nobody", folderOfNobody},
        {"a full disk", fullDisk},
    };
    TargetKindsReport report;
    for (const auto& [name, row] : rows) {
        const TempFolder folder;
        const std::string said = row(writer, folder.path());
        if (said.starts_with("SKIP: ")) {
            report.skipped.push_back(std::string(name) + ": " + said.substr(6));
        } else if (!said.empty()) {
            report.failures.push_back(std::string(name) + ": " + said);
        }
    }
    return report;
}

}  // namespace tarvik_test

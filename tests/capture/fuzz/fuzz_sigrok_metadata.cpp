// SPDX-License-Identifier: MIT
// Fuzz target: the sigrok session reader past the zip. A mutated zip almost always fails its
// checksums; here the input is "metadata NUL samples", zipped whole by the target, so that
// the key file and the sample scan see the mutations.
#include <minizip/zip.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "capture/sigrok_file.h"
#include "fuzz_reader.h"

namespace {

void addEntry(zipFile zip, const char* name, std::string_view bytes) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view metadata = input.substr(0, split);
    const std::string_view samples = input.substr(std::min(split + 1, input.size()));
    // The samples in two chunks, the second from the middle on.
    const std::string& path = capture::fuzz::inputPath(".zip.sr");
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    capture::fuzz::check(zip != nullptr, "the zip cannot be written");
    addEntry(zip, "version", "2");
    addEntry(zip, "metadata", metadata);
    addEntry(zip, "logic-1-1", samples.substr(0, samples.size() / 2));
    addEntry(zip, "logic-1-2", samples.substr(samples.size() / 2));
    zipClose(zip, nullptr);
    return capture::fuzz::readWhole(path, [](const std::string& file) {
        return capture::openSigrokSession(file, capture::OpenOptions{});
    });
}

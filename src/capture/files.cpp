// SPDX-License-Identifier: MIT
// Capture files: the type of a file, and the reader or writer for it.
#include "capture/files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "capture/mode2_file.h"
#include "capture/sigrok_file.h"
#include "capture/trace_file.h"
#include "capture/vcd_file.h"

namespace capture {

namespace {

constexpr std::size_t kSniffBytes = 256;
constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kEmptyZipSignature = "PK\x05\x06";

std::optional<FileType> typeOfContent(std::string_view head) {
    if (head.starts_with(kZipSignature) || head.starts_with(kEmptyZipSignature)) {
        return FileType::SigrokSession;
    }
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && head[first] == '$') {
        return FileType::Vcd;  // every VCD opens with a declaration keyword
    }
    const std::size_t lineEnd = head.find_first_of("\r\n");
    if (lineEnd != std::string_view::npos && parseTraceTextLine(head.substr(0, lineEnd))) {
        return FileType::TraceText;
    }
    if (looksLikeMode2Text(head)) {
        return FileType::Mode2Text;
    }
    return std::nullopt;
}

std::optional<FileType> typeOfName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".sr") {
        return FileType::SigrokSession;
    }
    if (extension == ".vcd") {
        return FileType::Vcd;
    }
    if (extension == ".txt" || extension == ".trace") {
        return FileType::TraceText;
    }
    if (extension == ".mode2") {
        return FileType::Mode2Text;
    }
    return std::nullopt;
}

}  // namespace

FileType fileTypeOf(const std::string& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) {
        throw ReadError(path + ": cannot be opened");
    }
    std::array<char, kSniffBytes> head{};
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    if (file.bad()) {
        throw ReadError(path + ": byte 0: read error");
    }
    const std::string_view content(head.data(), static_cast<std::size_t>(file.gcount()));
    if (const std::optional<FileType> type = typeOfContent(content)) {
        return *type;
    }
    if (const std::optional<FileType> type = typeOfName(path)) {
        return *type;
    }
    throw ReadError(
        path +
        ": byte 0: neither a sigrok session, a VCD, a trace text nor mode2 text, by its "
        "content or by its name");
}

std::unique_ptr<LevelStream> openCaptureFile(const std::string& path, const OpenOptions& options) {
    switch (fileTypeOf(path)) {
        case FileType::TraceText:
            if (!options.channel.empty() && options.channel != "1") {
                throw ReadError(path + ": a trace text holds one line only, not \"" +
                                options.channel + "\"");
            }
            return openTraceText(path, options);
        case FileType::Vcd:
            return openVcd(path, options);
        case FileType::SigrokSession:
            return openSigrokSession(path, options);
        case FileType::Mode2Text:
            if (!options.channel.empty() && options.channel != "1") {
                throw ReadError(path + ": mode2 text holds one line only, not \"" +
                                options.channel + "\"");
            }
            return openMode2Text(path, options);
    }
    throw ReadError(path + ": unknown file type");
}

std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, const CaptureInfo& info,
                                                 const WriteOptions& options) {
    const std::optional<FileType> type = typeOfName(path);
    if (!type) {
        throw std::invalid_argument(
            path + ": the name must end in .sr, .vcd, .txt or .mode2 to tell the type");
    }
    return createCaptureFile(path, *type, info, options);
}

std::unique_ptr<CaptureWriter> createCaptureFile(const std::string& path, FileType type,
                                                 const CaptureInfo& info,
                                                 const WriteOptions& options) {
    switch (type) {
        case FileType::TraceText:
            return createTraceText(path, info, options);
        case FileType::Vcd:
            return createVcd(path, info, options);
        case FileType::SigrokSession:
            return createSigrokSession(path, info, options);
        case FileType::Mode2Text:
            return createMode2Text(path, info, options);
    }
    throw std::invalid_argument(path + ": unknown file type");
}

}  // namespace capture

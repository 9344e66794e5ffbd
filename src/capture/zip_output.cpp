// SPDX-License-Identifier: MIT
// Zips written through a safe file: minizip's file functions on the file's own writes.
#include "capture/zip_io.h"

#include "saving/safe_file.h"

namespace capture {

namespace {

ZipOutput& outputOf(voidpf opaque) {
    return *static_cast<ZipOutput*>(opaque);
}

voidpf ZCALLBACK openOutput(voidpf opaque, const void* /*name*/, int /*mode*/) {
    return opaque;  // the safe file is open already
}

uLong ZCALLBACK readOutput(voidpf /*opaque*/, voidpf /*stream*/, void* /*data*/, uLong /*size*/) {
    return 0;  // a zip being made is never read back
}

uLong ZCALLBACK writeOutput(voidpf opaque, voidpf /*stream*/, const void* data, uLong size) {
    ZipOutput& output = outputOf(opaque);
    try {
        output.file.write(data, size);
        return size;
    } catch (const saving::WriteError& error) {
        if (output.error.empty()) {
            output.error = error.what();
        }
        return 0;
    }
}

ZPOS64_T ZCALLBACK tellOutput(voidpf opaque, voidpf /*stream*/) {
    return outputOf(opaque).file.position();
}

long ZCALLBACK seekOutput(voidpf opaque, voidpf /*stream*/, ZPOS64_T offset, int origin) {
    ZipOutput& output = outputOf(opaque);
    ZPOS64_T to = offset;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        to += output.file.position();
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        to += output.file.size();
    }
    try {
        output.file.seek(to);
        return 0;
    } catch (const saving::WriteError& error) {
        if (output.error.empty()) {
            output.error = error.what();
        }
        return -1;
    }
}

int ZCALLBACK closeOutput(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;  // the safe file is put in place, or given up, by its owner
}

int ZCALLBACK errorOutput(voidpf opaque, voidpf /*stream*/) {
    return outputOf(opaque).error.empty() ? 0 : 1;
}

}  // namespace

zipFile createZipToWrite(ZipOutput& output) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openOutput;
    functions.zread_file = readOutput;
    functions.zwrite_file = writeOutput;
    functions.ztell64_file = tellOutput;
    functions.zseek64_file = seekOutput;
    functions.zclose_file = closeOutput;
    functions.zerror_file = errorOutput;
    functions.opaque = &output;
    return zipOpen2_64(output.file.temporaryPath().c_str(), APPEND_STATUS_CREATE, nullptr,
                       &functions);
}

}  // namespace capture

/*
 * Wraps a stdio stream for reading and writing presets. A write-mode open keeps a
 * SysSafeFile::Pending alongside the stream. write and close record the first failure in error and
 * set failed, and close commits the pending file only when the final flush worked and no write
 * failed.
 */
#include "QxStreamableFile.h"

#include <cerrno>
#include <cstring>

QxStreamableFile::~QxStreamableFile() {
    close();
}

bool QxStreamableFile::openForRead(const char* path) {
    close();
    // Paths shorter than two characters are refused without setting error.
    if (!path || std::strlen(path) < 2) return false;
    file = std::fopen(path, "rb");
    return file != nullptr;
}

bool QxStreamableFile::openForWrite(const char* path) {
    close();
    if (!path || std::strlen(path) < 2) {
        error = "cannot write '" + std::string(path ? path : "") + "': no file named";
        return false;
    }
    auto next = std::make_unique<qxsys::SysSafeFile::Pending>();
    if (!next->open(path, error)) return false;
    file = qxsys::SysSafeFile::streamOn(next->fd());
    if (!file) {
        error = qxsys::SysSafeFile::failure(path, std::strerror(errno));
        return false;
    }
    // pending is stored only once the stream exists, so a failed open leaves nothing to commit.
    pending = std::move(next);
    failed = false;
    this->path = path;
    return true;
}

bool QxStreamableFile::read(void* buffer, int32_t n) {
    if (!file || !buffer || n < 0) return false;
    return std::fread(buffer, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n);
}

bool QxStreamableFile::write(const void* buffer, int32_t n) {
    if (!file || !buffer || n < 0) return false;
    const bool ok = std::fwrite(buffer, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n);
    // Only the first failure of a write-mode file is recorded, and errno 0 is reported as EIO so
    // the message always gives a reason.
    if (!ok && pending && !failed)
        error = qxsys::SysSafeFile::failure(path, std::strerror(errno ? errno : EIO));
    failed = failed || !ok;
    return ok;
}

void QxStreamableFile::rewind() {
    if (file) std::rewind(file);
}

long QxStreamableFile::getSize() {
    // ftell gives the current position, which equals the size only when the position is at the
    // end.
    return file ? std::ftell(file) : 0;
}

bool QxStreamableFile::close() {
    bool ok = true;
    if (file) {
        const bool flushed = std::fflush(file) == 0;
        if (!flushed && pending && !failed)
            error = qxsys::SysSafeFile::failure(path, std::strerror(errno ? errno : EIO));
        ok = flushed && !failed;
        std::fclose(file);
    }
    file = nullptr;
    if (pending) {
        // A failed flush or write skips the commit, and the pending file is released without being
        // committed.
        if (ok) ok = pending->commit(error);
        pending.reset();
    }
    failed = false;
    return ok;
}

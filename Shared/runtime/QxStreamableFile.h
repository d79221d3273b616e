#pragma once
// A FILE handle used for streamed preset files. A file opened for writing is written whole or not
// at all (SysSafeFile): it takes the destination's place only when it is closed after every write
// went through.
#include "SysSafeFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class QxStreamableFile {
public:
    QxStreamableFile() = default;
    virtual ~QxStreamableFile();
    QxStreamableFile(const QxStreamableFile&) = delete;
    QxStreamableFile& operator=(const QxStreamableFile&) = delete;

    bool openForRead(const char* path);
    bool openForWrite(const char* path);
    bool read(void* buffer, int32_t n);
    bool write(const void* buffer, int32_t n);
    void rewind();
    long getSize();
    // False when a file being written could not be put in place (see lastError).
    bool close();
    bool isOpen() const { return file != nullptr; }
    // Why the last write failed (openForWrite, write or close), as one line "cannot write 'PATH':
    // why" for a message box.
    const std::string& lastError() const { return error; }

private:
    FILE* file = nullptr;
    std::unique_ptr<qxsys::SysSafeFile::Pending> pending;
    bool failed = false;
    std::string path, error;
};

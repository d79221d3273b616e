#pragma once
// A FILE handle used for streamed preset files.
#include <cstdint>
#include <cstdio>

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
    void close();
    bool isOpen() const { return file != nullptr; }

private:
    FILE* file = nullptr;
};

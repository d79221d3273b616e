#include "QxStreamableFile.h"

#include <cstring>

QxStreamableFile::~QxStreamableFile() {
    close();
}

bool QxStreamableFile::openForRead(const char* path) {
    close();
    if (!path || std::strlen(path) < 2) return false;
    file = std::fopen(path, "rb");
    return file != nullptr;
}

bool QxStreamableFile::openForWrite(const char* path) {
    close();
    if (!path || std::strlen(path) < 2) return false;
    file = std::fopen(path, "w+b");
    return file != nullptr;
}

bool QxStreamableFile::read(void* buffer, int32_t n) {
    if (!file || !buffer || n < 0) return false;
    return std::fread(buffer, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n);
}

bool QxStreamableFile::write(const void* buffer, int32_t n) {
    if (!file || !buffer || n < 0) return false;
    return std::fwrite(buffer, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n);
}

void QxStreamableFile::rewind() {
    if (file) std::rewind(file);
}

long QxStreamableFile::getSize() {
    return file ? std::ftell(file) : 0;
}

void QxStreamableFile::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

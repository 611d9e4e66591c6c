#pragma once
// Files on the reader (type 0x08) by name and handle, and their facade. Reader-side file errors come back
// as -(5000 + code).
#include <cstdint>
#include <optional>
#include <string>

#include "reader/zf200/arq/ArqServerFunction.h"

namespace zf200 {

class ArqFileOpsCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // The handle.
    int open(const uint8_t* name, int nameLen, int mode);
    int close(int handle);
    // The count read into buf (at most len, below 1021).
    int read(int handle, uint8_t* buf, int len);
    // The count written (len below 1019).
    int write(int handle, const uint8_t* data, int len);
    // The new position.
    int lseek(int handle, int offset, int mode);
    int unlink(const uint8_t* name, int nameLen);
    int getFileSize(const uint8_t* name, int nameLen);

private:
    // The name check shared by the commands that take one: 0 or -2.
    static int checkName(const char* tag, const uint8_t* name, int nameLen);
};

class ArqFile : public ArqFacade<ArqFileOpsCpp> {
public:
    using ArqFacade::ArqFacade;
    int FileOpen(const std::optional<std::string>& name, int mode);
    int FileClose(int handle) { return pCppObj->close(handle); }
    int FileRead(int handle, fnd::Bytes& readBuf, int rlen);
    // rlen must not exceed the data's length.
    int FileWrite(int handle, const fnd::Bytes& writeBuf, int wlen);
    int FileLseek(int handle, int offset, int mode) { return pCppObj->lseek(handle, offset, mode); }
    int FileUnlink(const std::optional<std::string>& name);
    int FileGetFileSize(const std::optional<std::string>& name);
};

}  // namespace zf200

#pragma once
// Streams of bytes with 64-bit sizes and positions: files, memory, and the base they share.
#include "platform/vcl/classes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// File open modes: an access mode or'ed with a share mode; fmCreate makes or empties the file.
// Share modes are accepted for the callers' sake; the file system here does not enforce them.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class TStream : public TObject {
public:
    // Read and Write return the number of bytes moved, which may be fewer than asked.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    // These raise EReadError / EWriteError unless every byte moves.
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position, or all of Source from its start when Count is 0.
    int64_t CopyFrom(TStream* Source, int64_t Count);

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t Value) { Seek(Value, soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t NewSize) = 0;
};

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
public:
    explicit THandleStream(int AHandle) : FHandle(AHandle) {}
    int Handle() const { return FHandle; }
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;

protected:
    int FHandle;
};

class TFileStream : public THandleStream {
public:
    // Raises EFCreateError or EFOpenError, with the file's name and the system's reason.
    TFileStream(const std::string& AFileName, uint16_t Mode);
    ~TFileStream() override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// A stream over a block of memory it does not own (a resource, say); read-only unless a
// descendant provides the storage.
class TCustomMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    void SetSize(int64_t NewSize) override;
    const uint8_t* Memory() const { return FMemory; }
    void SaveToStream(TStream* Stream);
    void SaveToFile(const std::string& FileName);

protected:
    void SetPointer(const uint8_t* Ptr, int64_t Size);
    int64_t FPosition = 0;

private:
    const uint8_t* FMemory = nullptr;
    int64_t FSize = 0;
};

class TMemoryStream : public TCustomMemoryStream {
public:
    int64_t Write(const void* Buffer, int64_t Count) override;
    void SetSize(int64_t NewSize) override;
    using TCustomMemoryStream::Memory;
    uint8_t* Memory() { return FData.data(); }
    void Clear();
    // Replaces the contents with the whole of Stream (read from its start).
    void LoadFromStream(TStream* Stream);
    void LoadFromFile(const std::string& FileName);

private:
    std::vector<uint8_t> FData;
};

} // namespace vcl

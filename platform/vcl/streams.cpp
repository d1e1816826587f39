/*
 * Moves bytes between callers and files or memory. The base class builds exact transfers, copying
 * and size on the virtual Read, Write and Seek, which may fall short; ReadBuffer and WriteBuffer
 * turn a shortfall into an exception. Descriptor streams leave the position to the system, while
 * memory streams keep their own beside a pointer and size. TMemoryStream owns a vector and must
 * hand its address to the base again whenever the vector is resized.
 */
#include "platform/vcl/streams.h"

#include "platform/vcl/sysutils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vcl {

// A Count of 0 returns before Read is called, so Buffer is not touched. After a failure the bytes
// that did arrive are in Buffer and the position has moved past them.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->Size();
    }
    int64_t result = Count;
    // The buffer holds at most 0xF000 (61440) bytes, so a copy of 100000 takes two rounds: 61440,
    // then 38560.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(Count, 0xF000)));
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
        Source->ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        Count -= n;
    }
    return result;
}

int64_t TStream::Size() {
    // The size is where a seek to the end lands, so the old position is noted first and put back
    // afterwards.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// THandleStream

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(Buffer);
    while (done < Count) {
        ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(Count - done));
        // A signal arrived before any byte was moved, so the same request is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative value an error; both end the loop, and the
        // caller sees a short count.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
    int64_t done = 0;
    auto* p = static_cast<const uint8_t*>(Buffer);
    while (done < Count) {
        ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(Count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t NewSize) {
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError("Stream size could not be set: " + SysErrorMessage(errno));
    // ftruncate leaves the file offset alone, so a position past the new end is pulled back;
    // otherwise the next write would leave a gap of zeros.
    if (Position() > NewSize)
        SetPosition(NewSize);
}

// TFileStream

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode)
    : THandleStream(-1), FFileName(AFileName) {
    // All the bits of fmCreate must be set, so a share mode such as 0x0020 does not count as a
    // request to create.
    if ((Mode & fmCreate) == fmCreate) {
        FHandle = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError("Cannot create file \"" + AFileName + "\". " +
                                SysErrorMessage(errno));
        return;
    }
    // The low two bits choose the access: fmOpenRead | fmShareDenyWrite is 0x0020, which leaves 0
    // and opens for reading only.
    int access = (Mode & 3) == fmOpenWrite       ? O_WRONLY
                 : (Mode & 3) == fmOpenReadWrite ? O_RDWR
                                                 : O_RDONLY;
    FHandle = ::open(AFileName.c_str(), access | O_CLOEXEC);
    if (FHandle < 0)
        throw EFOpenError("Cannot open file \"" + AFileName + "\". " + SysErrorMessage(errno));
}

TFileStream::~TFileStream() {
    // Unlike its base class, this stream opened the descriptor itself and so has to close it.
    if (FHandle >= 0)
        ::close(FHandle);
}

// TCustomMemoryStream

void TCustomMemoryStream::SetPointer(const uint8_t* Ptr, int64_t Size) {
    FMemory = Ptr;
    FSize = Size;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
    if (FPosition < 0 || Count <= 0)
        return 0;
    // The count is cut to what is left: at position 8 of 10 a request for 5 yields 2. Past the end
    // the result is negative, and nothing is read.
    int64_t n = std::min(Count, FSize - FPosition);
    if (n <= 0)
        return 0;
    std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TCustomMemoryStream::Write(const void*, int64_t) {
    throw EStreamError("Can't write to a read-only memory stream");
}

void TCustomMemoryStream::SetSize(int64_t) {
    throw EStreamError("Can't write to a read-only memory stream");
}

// The position is not clamped and may land before the start or past the end; Read and Write check
// it when they use it.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    switch (Origin) {
    case soBeginning:
        FPosition = Offset;
        break;
    case soCurrent:
        FPosition += Offset;
        break;
    case soEnd:
        FPosition = FSize + Offset;
        break;
    }
    return FPosition;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
    if (FSize)
        Stream->WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream stream(FileName, fmCreate);
    SaveToStream(&stream);
}

// TMemoryStream

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (FPosition < 0 || Count <= 0)
        return 0;
    int64_t end = FPosition + Count;
    // Growth comes before the copy because it can move the storage. With 10 bytes, writing 8 at
    // position 4 ends at 12, so the size becomes 12.
    if (end > Size())
        SetSize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    // Bytes between the old end and a position written past it read as zeros.
    FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
    // Resizing may have moved the vector's storage, and the base class reads through its own
    // pointer.
    SetPointer(FData.data(), static_cast<int64_t>(FData.size()));
    if (FPosition > NewSize)
        FPosition = NewSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    FData.shrink_to_fit();
    SetPointer(nullptr, 0);
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
    Stream->SetPosition(0);
    int64_t count = Stream->Size();
    // This stream's own position is not rewound, only pulled back if it lies past the new end.
    SetSize(count);
    if (count != 0)
        Stream->ReadBuffer(FData.data(), count);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

} // namespace vcl

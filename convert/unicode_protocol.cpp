/*
 * Gives FFmpeg files whose names it would misread as a protocol address, by serving them through
 * an I/O context over a plain descriptor. ToFFmpegFileName marks such names with UnicodeUrlPrefix,
 * and the open functions send marked names to UnicodeIOOpen and the others to libavformat. A
 * UnicodeFile travels as the context's opaque pointer to the read, write and seek callbacks. The
 * close functions recognise the context by those callbacks; what was opened here must be closed
 * through them, since libavformat knows nothing of the descriptor.
 */
#include "convert/unicode_protocol.h"

#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// Addresses of these protocols are handed over as they stand.
constexpr std::string_view KnownProtocols = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";

// The characters libavformat reads as a protocol name before ":".
bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

constexpr int BufferSize = 32768;

// Owned by the I/O context that points to it, and deleted in UnicodeIOClose.
struct UnicodeFile {
    int fd = -1;
    bool writing = false;
};

int ReadPacket(void* AOpaque, uint8_t* ABuffer, int ASize) {
    const int fd = static_cast<UnicodeFile*>(AOpaque)->fd;
    ssize_t n;
    do
        n = read(fd, ABuffer, size_t(ASize));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    // libavio expects AVERROR_EOF at the end of the data, not a count of 0.
    return n == 0 ? AVERROR_EOF : int(n);
}

int WritePacket(void* AOpaque, uint8_t* ABuffer, int ASize) {
    const int fd = static_cast<UnicodeFile*>(AOpaque)->fd;
    int done = 0;
    // write may take only part of the data, so it is repeated until all is out.
    while (done < ASize) {
        const ssize_t n = write(fd, ABuffer + done, size_t(ASize - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return done;
}

int64_t Seek(void* AOpaque, int64_t APosition, int AWhence) {
    const int fd = static_cast<UnicodeFile*>(AOpaque)->fd;
    // AVSEEK_SIZE asks for the file's size and must not move the position. AVSEEK_FORCE is only a
    // hint and is masked out below, as lseek does not know it.
    if (AWhence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t pos = lseek(fd, off_t(APosition), AWhence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : int64_t(pos);
}

} // namespace

bool NeedUnicodeName(std::string_view AFileName) {
    const size_t colon = AFileName.find(':');
    if (colon != std::string_view::npos) {
        // The colons on both sides make only whole names match: "http" is found, "ht" is not.
        // "clip:1.mp4" gives ":clip:", which is not listed, so the scan below decides.
        const std::string framed = ":" + std::string(AFileName.substr(0, colon)) + ":";
        if (KnownProtocols.find(framed) != std::string_view::npos)
            return false;
    }
    size_t n = 0;
    while (n < AFileName.size() && IsSchemeChar(AFileName[n]))
        ++n;
    // Also true for an empty name, which keeps the index below within the text.
    if (n == AFileName.size())
        return false;
    // "proto:rest", and "proto,options:rest" for nested protocols.
    return AFileName[n] == ':' ||
           (AFileName[n] == ',' && AFileName.find(':', n + 1) != std::string_view::npos);
}

bool ToFFmpegFileName(std::string_view AFileName, std::string& AResult) {
    // A zero byte would cut the name short in a C string. AResult is left as it was.
    if (AFileName.find('\0') != std::string_view::npos)
        return false;
    if (NeedUnicodeName(AFileName))
        AResult = std::string(UnicodeUrlPrefix) + std::string(AFileName);
    else
        AResult = std::string(AFileName);
    return true;
}

bool IsUnicodeUrl(std::string_view AName) {
    return AName.size() > UnicodeUrlPrefix.size() &&
           AName.substr(0, UnicodeUrlPrefix.size()) == UnicodeUrlPrefix;
}

// Only the first two colons count: "unicode:utf8:dir/a:b.mp3" becomes "dir/a:b.mp3".
std::string FromUnicodeUrl(std::string_view AName) {
    // Drops "unicode:" and then "utf8:".
    for (int i = 0; i < 2; ++i) {
        const size_t colon = AName.find(':');
        AName = colon == std::string_view::npos ? std::string_view() : AName.substr(colon + 1);
    }
    return std::string(AName);
}

std::string FromFFmpegFileName(std::string_view AName) {
    return IsUnicodeUrl(AName) ? FromUnicodeUrl(AName) : std::string(AName);
}

int UnicodeIOOpen(AVIOContext** APB, std::string_view AUrl, int AFlags) {
    *APB = nullptr;
    const std::string name = FromUnicodeUrl(AUrl);
    int mode;
    // Reading and writing are two bits, so both are tested for first; the write test alone would
    // be true here as well.
    if ((AFlags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        mode = O_RDWR | O_CREAT | O_TRUNC;
    else if (AFlags & AVIO_FLAG_WRITE)
        mode = O_WRONLY | O_CREAT | O_TRUNC;
    else
        mode = O_RDONLY;
    const int fd = open(name.c_str(), mode | O_CLOEXEC, 0666);
    if (fd < 0)
        return AVERROR(errno);
    auto* file = new UnicodeFile{fd, (AFlags & AVIO_FLAG_WRITE) != 0};
    auto* buffer = static_cast<unsigned char*>(ff::av_malloc(BufferSize));
    AVIOContext* pb = buffer ? ff::avio_alloc_context(buffer, BufferSize, file->writing ? 1 : 0,
                                                      file, ReadPacket, WritePacket, Seek)
                             : nullptr;
    // Nothing has been handed over yet, so buffer, descriptor and record are all released here.
    if (!pb) {
        ff::av_free(buffer);
        close(fd);
        delete file;
        return AVERROR(ENOMEM);
    }
    *APB = pb;
    return 0;
}

bool IsUnicodeIO(const AVIOContext* APB) {
    return APB && APB->read_packet == ReadPacket && APB->seek == Seek;
}

int UnicodeIOClose(AVIOContext** APB) {
    AVIOContext* pb = *APB;
    if (!pb)
        return 0;
    auto* file = static_cast<UnicodeFile*>(pb->opaque);
    // Flushed before the error is read, because the last write may be the one that fails. A
    // failing close counts only when there was no earlier error.
    if (file->writing)
        ff::avio_flush(pb);
    int result = pb->error;
    if (close(file->fd) != 0 && result == 0)
        result = AVERROR(errno);
    delete file;
    // Freed through the context, since libavformat may have replaced the buffer it was given, and
    // avio_context_free does not free it.
    ff::av_freep(&pb->buffer);
    ff::avio_context_free(APB);
    return result;
}

int OpenInputContext(AVFormatContext** AContext, const char* AUrl, const AVInputFormat* AFormat,
                     AVDictionary** AOptions) {
    if (!IsUnicodeUrl(AUrl))
        return ff::avformat_open_input(AContext, AUrl, AFormat, AOptions);
    AVIOContext* pb = nullptr;
    int ret = UnicodeIOOpen(&pb, AUrl, AVIO_FLAG_READ);
    if (ret >= 0 && !*AContext && !(*AContext = ff::avformat_alloc_context()))
        ret = AVERROR(ENOMEM);
    // A context passed in by the caller is freed too, as avformat_open_input does when it fails.
    if (ret < 0) {
        UnicodeIOClose(&pb);
        if (*AContext) {
            ff::avformat_free_context(*AContext);
            *AContext = nullptr;
        }
        return ret;
    }
    (*AContext)->pb = pb;
    (*AContext)->flags |= AVFMT_FLAG_CUSTOM_IO;
    ret = ff::avformat_open_input(AContext, AUrl, AFormat, AOptions);
    // The library frees a context it could not open, but leaves an I/O context of the caller's.
    if (ret < 0)
        UnicodeIOClose(&pb);
    return ret;
}

void CloseInputContext(AVFormatContext** AContext) {
    if (!*AContext)
        return;
    // Read before closing, which frees the context. With the custom flag set the library leaves
    // the I/O context open, and it is closed below only if it is ours.
    AVIOContext* pb = ((*AContext)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*AContext)->pb : nullptr;
    ff::avformat_close_input(AContext);
    if (IsUnicodeIO(pb))
        UnicodeIOClose(&pb);
}

int OpenOutputIO(AVIOContext** APB, const char* AUrl, int AFlags) {
    if (IsUnicodeUrl(AUrl))
        return UnicodeIOOpen(APB, AUrl, AFlags);
    return ff::avio_open(APB, AUrl, AFlags);
}

int CloseOutputIO(AVIOContext** APB) {
    // A null context is not ours and goes on to avio_closep, which accepts it.
    if (IsUnicodeIO(*APB))
        return UnicodeIOClose(APB);
    return ff::avio_closep(APB);
}

} // namespace convert

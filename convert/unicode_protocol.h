#pragma once
// File names for the FFmpeg libraries. The libraries take a name as a C string and read a head of
// letters, digits, "+", "-" and "." followed by ":" as the name of a protocol, so a file called
// "clip:1.mp4" would never be opened as that file. Such names reach the libraries as
// "unicode:utf8:" followed by the name, and the library opens them itself through an I/O context
// of its own over a file descriptor. Every other name, and the addresses of the network and stream
// protocols, pass as they are.
extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include <string>
#include <string_view>

namespace convert {

inline constexpr std::string_view UnicodeUrlPrefix = "unicode:utf8:";

// The name would not reach the libraries as itself.
bool NeedUnicodeName(std::string_view AFileName);
// The name as the libraries are to be given it, in AResult. False, and nothing in AResult, when
// no C string can carry the name (it holds a zero byte), rather than a cut name.
bool ToFFmpegFileName(std::string_view AFileName, std::string& AResult);
// At least one character follows "unicode:utf8:".
bool IsUnicodeUrl(std::string_view AName);
// The file name inside a "unicode:utf8:" name.
std::string FromUnicodeUrl(std::string_view AName);
// The file name behind a name given to the libraries.
std::string FromFFmpegFileName(std::string_view AName);

// An I/O context over the file of a "unicode:utf8:" name. AFlags as avio_open's: read opens an
// existing file; write, or read and write, creates the file or empties an existing one.
// 0 or a negative error code; on failure nothing stays open.
int UnicodeIOOpen(AVIOContext** APB, std::string_view AUrl, int AFlags);
// The context was made by UnicodeIOOpen.
bool IsUnicodeIO(const AVIOContext* APB);
// Flushes, closes the file and frees the context; 0 or the first error met.
int UnicodeIOClose(AVIOContext** APB);

// avformat_open_input that opens a "unicode:utf8:" name through UnicodeIOOpen. On failure the
// context is freed and null, as the library does, and the file is closed again.
int OpenInputContext(AVFormatContext** AContext, const char* AUrl, const AVInputFormat* AFormat,
                     AVDictionary** AOptions);
// avformat_close_input, which also closes the file of a context opened by OpenInputContext.
void CloseInputContext(AVFormatContext** AContext);
// The I/O of an output file: UnicodeIOOpen for a "unicode:utf8:" name, else avio_open.
int OpenOutputIO(AVIOContext** APB, const char* AUrl, int AFlags);
int CloseOutputIO(AVIOContext** APB);

} // namespace convert

#pragma once
// The player's build of the media probe: it is only ever attached to the input the engine opened,
// and adds the stream-type queries, the file information record and the information text.
#include "convert/avprobe.h"

#include <cstdint>
#include <string>

namespace corvella {

// What the container tells of the file.
struct TAVFileInfo {
    // Microseconds; -1 when the container gives none.
    int64_t StartTime = -1;
    int64_t Duration = -1;
    // Bits per second.
    int64_t BitRate = -1;
    // The creation time in Unix seconds; 0 when none.
    int64_t TimeStamp = 0;
    int Year = -1;
    int Track = -1;
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

class TAVProbe : public convert::TAVProbe {
public:
    // False for an index outside the streams, with a line to the library log.
    bool IsAudioStream(int AStreamIndex);
    bool IsVideoStream(int AStreamIndex);
    bool IsSubtitleStream(int AStreamIndex);
    // Every number -1 and every text empty while detached.
    void GetFileInfo(TAVFileInfo& AInfo);
    // One line per fact and per stream, each ended by CR LF; empty while detached.
    void GetInfoText(std::string& AText);
    // The line of one stream.
    std::string DescribeStream(int AStreamIndex);

private:
    bool IsStreamType(int AStreamIndex, int AType);
};

} // namespace corvella

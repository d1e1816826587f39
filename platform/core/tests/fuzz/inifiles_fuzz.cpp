// A settings or list file as a hand edit or a damaged disk may leave it. The input is the file:
// every section and key it has is read every way, and a value written into it reads back as
// written.
#include "platform/core/inifiles.h"
#include "scratch_file.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = fuzztest::ScratchFolder() + "/fuzz.ini";
    fuzztest::PutFile(file, data, size);
    vcl::TIniFile ini(file);
    std::vector<std::string> sections, keys;
    ini.ReadSections(sections);
    for (const std::string& s : sections) {
        if (!ini.SectionExists(s))
            std::abort();
        ini.ReadSection(s, keys);
        for (const std::string& k : keys) {
            if (!ini.ValueExists(s, k))
                std::abort();
            ini.ReadString(s, k, "");
            ini.ReadInteger(s, k, 0);
        }
    }
    // The input's last bytes as a value: line breaks become blanks, nothing else changes.
    const size_t n = size < 16 ? size : 16;
    std::string value(reinterpret_cast<const char*>(data) + size - n, n);
    ini.WriteString("Default", "Path", value);
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    if (ini.ReadString("Default", "Path", "(none)") != value)
        std::abort();
    return 0;
}

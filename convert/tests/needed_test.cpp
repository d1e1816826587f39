// The programs never link the FFmpeg libraries or SDL: they load them at run time. Every
// executable of the build folder is read for the libraries it needs.
#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size) {
    in.seekg(std::streamoff(offset));
    return bool(in.read(static_cast<char*>(out), std::streamsize(size)));
}

// The DT_NEEDED entries of a 64-bit ELF program (one with an interpreter); false for anything
// else.
bool NeededLibraries(const fs::path& file, std::vector<std::string>& needed) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr eh;
    if (!in || !ReadAt(in, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    bool program = false;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!ReadAt(in, eh.e_phoff + uint64_t(i) * eh.e_phentsize, &ph, sizeof ph))
            return false;
        program |= ph.p_type == PT_INTERP;
    }
    if (!program)
        return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    for (int i = 0; i < eh.e_shnum; ++i)
        if (!ReadAt(in, eh.e_shoff + uint64_t(i) * eh.e_shentsize, &sections[i],
                    sizeof(Elf64_Shdr)))
            return false;
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_DYNAMIC || sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        std::vector<char> strings(strtab.sh_size + 1, '\0');
        std::vector<Elf64_Dyn> entries(sh.sh_size / sizeof(Elf64_Dyn));
        if (!ReadAt(in, strtab.sh_offset, strings.data(), strtab.sh_size) ||
            !ReadAt(in, sh.sh_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn)))
            return false;
        for (const Elf64_Dyn& d : entries)
            if (d.d_tag == DT_NEEDED && d.d_un.d_val < strtab.sh_size)
                needed.emplace_back(strings.data() + d.d_un.d_val);
    }
    return true;
}

TEST(LinkedLibraries, NoProgramNeedsFFmpegOrSDL) {
    const std::regex runtimeOnly(R"(^lib(avcodec|avformat|avutil|avfilter|avdevice|swscale|)"
                                 R"(swresample|postproc|SDL)[-.].*)");
    int programs = 0;
    bool sawSelf = false;
    const fs::path self = fs::canonical("/proc/self/exe");
    for (const auto& entry : fs::recursive_directory_iterator(
             TW_BUILD_DIR, fs::directory_options::skip_permission_denied)) {
        std::error_code ec;
        if (!entry.is_regular_file(ec) ||
            (entry.status(ec).permissions() & fs::perms::owner_exec) == fs::perms::none)
            continue;
        std::vector<std::string> needed;
        if (!NeededLibraries(entry.path(), needed))
            continue;
        ++programs;
        sawSelf |= fs::equivalent(entry.path(), self, ec);
        ASSERT_FALSE(needed.empty()) << entry.path();
        for (const std::string& lib : needed)
            EXPECT_FALSE(std::regex_match(lib, runtimeOnly)) << entry.path() << " needs " << lib;
    }
    EXPECT_TRUE(sawSelf);
    EXPECT_GT(programs, 1);
}

} // namespace

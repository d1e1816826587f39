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

// A read past the end counts as failure, and the stream then stays failed, so callers give up on
// the file at the first false.
bool ReadAt(std::ifstream& in, uint64_t offset, void* out, size_t size) {
    in.seekg(std::streamoff(offset));
    return bool(in.read(static_cast<char*>(out), std::streamsize(size)));
}

// The DT_NEEDED entries of a 64-bit ELF program (one with an interpreter); false for anything
// else.
bool NeededLibraries(const fs::path& file, std::vector<std::string>& needed) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr eh;
    // The structures used here are the 64-bit ones, so a 32-bit file has to be turned away before
    // its tables are read.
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
        // sh_link holds the index of the string table that belongs to the section, and is checked
        // before it is used as one.
        if (sh.sh_type != SHT_DYNAMIC || sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        // The extra zero byte ends the last name even if the table itself does not.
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

// Every file below the folder; folders that vanish or cannot be read while other tests run are
// passed over.
void CollectFiles(const fs::path& folder, std::vector<fs::path>& files) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // The type of the entry itself, without following links: a link to a folder cannot lead
        // the recursion round in a circle, and a linked program is not counted twice.
        const fs::file_status status = it->symlink_status(typeError);
        if (typeError)
            continue;
        if (fs::is_directory(status))
            CollectFiles(it->path(), files);
        else if (fs::is_regular_file(status) &&
                 (status.permissions() & fs::perms::owner_exec) != fs::perms::none)
            files.push_back(it->path());
    }
}

TEST(LinkedLibraries, NoProgramNeedsFFmpegOrSDL) {
    // The name must be followed by a dash or a dot, which covers both libavutil.so.57 and
    // libSDL-1.2.so.0.
    const std::regex runtimeOnly(R"(^lib(avcodec|avformat|avutil|avfilter|avdevice|swscale|)"
                                 R"(swresample|postproc|SDL)[-.].*)");
    std::vector<fs::path> files;
    CollectFiles(TW_BUILD_DIR, files);
    int programs = 0;
    bool sawSelf = false;
    const fs::path self = fs::canonical("/proc/self/exe");
    for (const fs::path& file : files) {
        std::vector<std::string> needed;
        if (!NeededLibraries(file, needed))
            continue;
        ++programs;
        std::error_code ec;
        // Compares the files themselves and not their paths; with the error code, a file that has
        // vanished counts as different instead of throwing.
        sawSelf |= fs::equivalent(file, self, ec);
        // An empty list would pass the loop below without testing anything.
        ASSERT_FALSE(needed.empty()) << file;
        for (const std::string& lib : needed)
            EXPECT_FALSE(std::regex_match(lib, runtimeOnly)) << file << " needs " << lib;
    }
    // Guards against a scan that found nothing: this test's own program must be among those read,
    // and at least one other.
    EXPECT_TRUE(sawSelf);
    EXPECT_GT(programs, 1);
}

} // namespace

// The fuzz target's seed corpus, replayed through the target's own entry point; the well-formed
// seeds ("valid_*") load as skins.
#include "skin/kvo2skinreader.h"

#include "platform/backend/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

TEST(SkinReaderCorpus, EverySeedIsReadWithoutAFault) {
    headless::Screen screen;
    int seeds = 0, valid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TW_SKIN_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data(std::istreambuf_iterator<char>(in), {});
        SCOPED_TRACE(entry.path().filename().string());
        // The target swallows vcl::Exception and returns 0 for a rejected seed too, so only
        // another exception or a crash fails here.
        EXPECT_EQ(LLVMFuzzerTestOneInput(data.data(), data.size()), 0);
        ++seeds;
        if (entry.path().filename().string().rfind("valid_", 0) == 0) {
            skin::Tsk2SkinFileReader reader;
            // Loaded again outside the target, whose catch would hide a rejection; an exception
            // here fails the test.
            reader.LoadFromMemory(data, "fuzz");
            EXPECT_TRUE(reader.SkinLoaded());
            ++valid;
        }
    }
    // Valid seeds are in both counts, so at least one seed must lack the prefix: 3 against 3
    // fails, 4 against 3 passes.
    EXPECT_GT(seeds, valid);
    EXPECT_GT(valid, 0);
}

} // namespace

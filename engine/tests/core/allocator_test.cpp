// The engine against the C library's allocator. A program of its own, built and run in the normal
// build only: under AddressSanitizer its allocator stands in for the one whose settings these tests
// read, and every other engine test runs in the sanitizer build.
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/engine.h"

namespace {

using quorl::Engine;

// A long detection keeps the memory it frees for its own next buffers; when the last one running ends,
// the freed memory goes back to the system and large blocks are mapped on their own again (a picture
// decoded after a detection must not stay resident once freed). Two run at once, then one alone.
TEST(Engine, LongDetectionsGiveFreedMemoryBackWhenTheLastEnds) {
    std::string text;
    while (text.size() < (1 << 20) + 1000)
        text += "收货人：张三，电话 13812345678，地址：北京市朝阳区建国路 88 号 2 栋 301 室\n";
    {
        std::vector<std::jthread> detections;
        for (int k = 0; k < 2; ++k)
            detections.emplace_back([&] { EXPECT_TRUE(Engine::create().detect_with(text, true)); });
    }
    Engine e = Engine::create();
    const auto found = e.detect_with(text, true);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->empty());
    // The heap's free top was handed back: what could still be trimmed is under a page or two.
    EXPECT_LT(mallinfo2().keepcost, std::size_t{64} << 10);
    const std::size_t mapped = mallinfo2().hblks;
    void* big = std::malloc(std::size_t{64} << 20);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped + 1);
    std::free(big);
}

}  // namespace

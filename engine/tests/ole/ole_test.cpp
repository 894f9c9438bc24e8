// The compound-file reader on files built with exact layouts: header checks, sector sizes, the
// mini stream cutoff, directory quirks, and damaged or hostile tables that must end in shorter data,
// never in a crash, a hang or an allocation larger than the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfb_builder.h"
#include "quorl/ole.h"

namespace {

using quorl::Ole;
namespace cfb = quorl::test_cfb;

std::string pattern(std::size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

TEST(Ole, RefusesWhatIsNoCompoundFile) {
    const auto good = cfb::build({{u"WordDocument", pattern(100)}}).bytes;
    ASSERT_TRUE(Ole::open(good));

    std::string short_file = good.substr(0, 511);
    std::string wrong_sig = good;
    wrong_sig[7] = 0;
    std::string zip_like = "PK\x03\x04" + std::string(600, 'x');
    for (const auto& bytes : {short_file, wrong_sig, zip_like, std::string()}) {
        auto ole = Ole::open(bytes);
        ASSERT_FALSE(ole);
        EXPECT_EQ(ole.error().message(), "不是 Office 97-2003 文件");
    }
}

TEST(Ole, SectorShiftOutsideSevenToSixteenIsABadHeader) {
    std::string bytes = cfb::build({{u"A", pattern(10)}}).bytes;
    for (std::uint32_t shift : {0u, 6u, 17u, 0xFFFFu}) {
        cfb::set16(bytes, 0x1E, shift);
        auto ole = Ole::open(bytes);
        ASSERT_FALSE(ole) << shift;
        EXPECT_EQ(ole.error().message(), "文件头已损坏");
    }
}

TEST(Ole, ReadsMiniAndLargeStreamsAtEverySectorSize) {
    for (std::uint16_t shift : {7, 9, 12, 16}) {
        const std::vector<cfb::Stream> streams = {
            {u"small", pattern(100, 1)},
            {u"WordDocument", pattern(9000, 2)},
            {u"1Table", pattern(4095, 3)},
            {u"cutoff", pattern(4096, 4)},
            {u"empty", ""},
        };
        const auto built = cfb::build(streams, {.shift = shift});
        auto ole = Ole::open(built.bytes);
        ASSERT_TRUE(ole) << shift << ": " << ole.error().full();
        EXPECT_EQ(ole->sector_size(), 1u << shift);
        for (const auto& s : streams) {
            auto got = ole->stream(std::string(s.name.begin(), s.name.end()));
            ASSERT_TRUE(got) << shift;
            EXPECT_EQ(*got, s.data) << shift << " " << std::string(s.name.begin(), s.name.end());
        }
    }
}

TEST(Ole, TheCutoffDecidesBetweenMiniStreamAndFat) {
    // 4,095 bytes live in the mini stream, 4,096 in large sectors; reading either from the wrong
    // place would give other bytes.
    const auto built = cfb::build({{u"below", pattern(4095, 5)}, {u"at", pattern(4096, 6)}});
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("below"), pattern(4095, 5));
    EXPECT_EQ(*ole->stream("at"), pattern(4096, 6));

    // With a cutoff of 0 every stream goes through the FAT, even a small one.
    const auto all_large = cfb::build({{u"small", pattern(70, 7)}}, {.cutoff = 0});
    auto ole0 = Ole::open(all_large.bytes);
    ASSERT_TRUE(ole0);
    EXPECT_EQ(ole0->mini_cutoff(), 0u);
    EXPECT_EQ(*ole0->stream("small"), pattern(70, 7));
}

TEST(Ole, SizeHighWordCountsOnlyBeyondFiveHundredTwelveByteSectors) {
    // 512-byte sectors: the high word is ignored, so the size is exactly the low word.
    cfb::Stream s{u"S", pattern(5000, 8)};
    s.declare = true;
    s.size_lo = 4500;
    s.size_hi = 7;
    const auto built9 = cfb::build({s});  // the reader views these bytes: they must outlive it
    auto ole9 = Ole::open(built9.bytes);
    ASSERT_TRUE(ole9);
    EXPECT_EQ(ole9->find("S")->size, 4500u);
    EXPECT_EQ(*ole9->stream("S"), pattern(5000, 8).substr(0, 4500));

    // 4,096-byte sectors: a 64-bit size; a size far beyond the file reads what the chain holds.
    s.data = pattern(5000, 9);
    s.size_hi = 1;
    s.force_mini = 0;
    const auto built = cfb::build({s}, {.shift = 12});
    auto ole12 = Ole::open(built.bytes);
    ASSERT_TRUE(ole12);
    EXPECT_EQ(ole12->find("S")->size, (1ull << 32) + 4500);
    auto got = ole12->stream("S");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 8192u);  // its two sectors, nothing more
    EXPECT_EQ(got->substr(0, 5000), pattern(5000, 9));
}

TEST(Ole, DirectoryIsAFlatListInFileOrder) {
    // Two streams of one name (the second as if inside an embedded object's storage): the first wins.
    const auto built =
        cfb::build({{u"ObjectPool", "", 1}, {u"WordDocument", "first"}, {u"WordDocument", "second"}, {u"1Table", "t"}});
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("WordDocument"), "first");
    // Exact comparison, unless asked otherwise.
    auto missing = ole->stream("worddocument");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "文件里缺少 worddocument");
    EXPECT_EQ(missing.error().code(), quorl::Error::Code::NotFound);
    const auto* found = ole->find("WORDDOCUMENT", true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(ole->read(*found), "first");
    // A storage is no stream.
    EXPECT_EQ(ole->find("ObjectPool"), nullptr);
    ASSERT_GE(ole->entries().size(), 5u);
    EXPECT_EQ(ole->entries()[0].name, "Root Entry");
    EXPECT_EQ(ole->entries()[0].type, Ole::kRoot);
}

TEST(Ole, NoRootEntryIsABrokenDirectoryEvenWithTheStreamPresent) {
    const auto built = cfb::build({{u"WordDocument", pattern(5000)}}, {.root = false});
    auto ole = Ole::open(built.bytes);
    ASSERT_FALSE(ole);
    EXPECT_EQ(ole.error().message(), "文件目录已损坏");
    // A directory start that points nowhere leaves no entries at all: the same message.
    auto nowhere = cfb::build({{u"A", "a"}});
    cfb::set32(nowhere.bytes, 0x30, cfb::kEnd);
    ASSERT_FALSE(Ole::open(nowhere.bytes));
    cfb::set32(nowhere.bytes, 0x30, 0x7FFFFFFF);
    ASSERT_FALSE(Ole::open(nowhere.bytes));
}

TEST(Ole, NamesUseTheLengthFieldCappedAtSixtyFour) {
    auto built = cfb::build({{u"PowerPoint Document", "p"}, {u"Odd", "o"}});
    // Entry 2 ("Odd"): a name length of 5 bytes keeps "O" and drops the stray byte; a length of
    // 0 or 1 gives no name; a length beyond 64 is capped.
    cfb::set16(built.bytes, built.dir_offset(2) + 0x40, 5);
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(ole->entries()[2].name, "O");
    EXPECT_EQ(*ole->stream("PowerPoint Document"), "p");
    for (std::uint32_t len : {0u, 1u}) {
        cfb::set16(built.bytes, built.dir_offset(2) + 0x40, len);
        EXPECT_EQ(Ole::open(built.bytes)->entries()[2].name, "");
    }
    cfb::set16(built.bytes, built.dir_offset(2) + 0x40, 0xFFFF);
    EXPECT_EQ(Ole::open(built.bytes)->entries()[2].name.substr(0, 3), "Odd");
    // An unpaired surrogate in a name becomes U+FFFD.
    auto lone =
        cfb::build({{u"a\xD800"
                     u"b",
                     "x"}});
    EXPECT_EQ(Ole::open(lone.bytes)->entries()[1].name,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Ole, ShortChainsAndMissingStartsGiveShorterData) {
    cfb::Stream big{u"Big", pattern(3000, 10)};
    cfb::Stream cut{u"Cut", pattern(1500, 11)};
    cut.declare = true;
    cut.size_lo = 100000;  // larger than its chain
    cfb::Stream none{u"None", ""};
    none.declare = true;
    none.size_lo = 5000;
    auto built = cfb::build({big, cut, none}, {.cutoff = 1000});
    // "None" has start 0xFFFFFFFE (it was empty when built).
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("Cut"), pattern(1500, 11) + std::string(36, '\0'));  // its 3 whole sectors
    EXPECT_EQ(*ole->stream("None"), "");
    // The chain of "Big" ends after its first sector: 512 bytes, no error.
    built.set_fat(built.starts[0], cfb::kEnd);
    // A file cut short: the sector past the end is not read.
    auto cut_ole = Ole::open(built.bytes);
    ASSERT_TRUE(cut_ole);
    EXPECT_EQ(*cut_ole->stream("Big"), pattern(3000, 10).substr(0, 512));
    const std::string truncated = built.bytes.substr(0, built.sector_offset(built.starts[1]) + 700);
    auto t = Ole::open(truncated);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t->stream("Cut"), pattern(1500, 11).substr(0, 512));
}

TEST(Ole, LoopingChainsEndAtTheFirstSectorSeenTwice) {
    cfb::Stream s{u"Loop", pattern(2048, 12)};
    s.declare = true;
    s.size_lo = 0xFFFFFFF0u;  // a size that a looping chain could otherwise try to fill
    s.force_mini = 0;
    auto built = cfb::build({s});
    // Last sector of the stream points back to its first: four distinct sectors, then the loop.
    built.set_fat(built.starts[0] + 3, built.starts[0]);
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("Loop"), pattern(2048, 12));
    // A sector pointing at itself.
    built.set_fat(built.starts[0], built.starts[0]);
    EXPECT_EQ(Ole::open(built.bytes)->stream("Loop")->size(), 512u);

    // A looping mini chain: the mini FAT's second entry points back to the first.
    cfb::Stream m{u"m", pattern(200, 13)};
    m.declare = true;
    m.size_lo = 4000;
    m.force_mini = 1;
    auto mini = cfb::build({m});
    cfb::set32(mini.bytes, mini.sector_offset(mini.minifat_start) + 4 * 3, 0);  // last of 4 -> 0
    auto mo = Ole::open(mini.bytes);
    ASSERT_TRUE(mo);
    EXPECT_EQ(*mo->stream("m"), pattern(200, 13) + std::string(56, '\0'));
    // A directory chain that loops still opens.
    auto dir = cfb::build({{u"d", "x"}});
    dir.set_fat(dir.dir_start, dir.dir_start);
    EXPECT_TRUE(Ole::open(dir.bytes));
}

TEST(Ole, LoopingDifatAndRepeatedFatSectorsStayWithinTheFile) {
    // 64 KiB sectors: a looping DIFAT sector that lists the same FAT sector over and over would, read
    // literally, give 10,000 x 16,383 x 16,384 table entries. It must open at once with a FAT no
    // larger than the file.
    auto built = cfb::build({{u"WordDocument", pattern(70000, 14)}}, {.shift = 16});
    const std::uint32_t difat = static_cast<std::uint32_t>(built.bytes.size() / built.sector_size - 1);
    std::string sector;
    for (std::uint32_t i = 0; i + 1 < built.sector_size / 4; ++i) cfb::put32(sector, built.first_fat);
    cfb::put32(sector, difat);  // links to itself
    built.bytes += sector;
    cfb::set32(built.bytes, 0x44, difat);
    for (std::uint32_t k = 1; k < 109; ++k) cfb::set32(built.bytes, 0x4C + 4 * k, built.first_fat);
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("WordDocument"), pattern(70000, 14));
    for (const auto& e : ole->entries()) EXPECT_LE(ole->read(e).size(), built.bytes.size());
}

TEST(Ole, DifatChainAddsFatSectorsBeyondTheHeader) {
    // Move the only FAT sector's number out of the header into a DIFAT sector at the end of the file.
    auto built = cfb::build({{u"WordDocument", pattern(5000, 15)}});
    const std::uint32_t difat = static_cast<std::uint32_t>(built.bytes.size() / 512 - 1);
    std::string sector;
    cfb::put32(sector, built.first_fat);
    for (std::uint32_t i = 1; i + 1 < 128; ++i) cfb::put32(sector, cfb::kFree);
    cfb::put32(sector, cfb::kEnd);
    built.bytes += sector;
    cfb::set32(built.bytes, 0x4C, cfb::kFree);
    cfb::set32(built.bytes, 0x44, difat);
    auto ole = Ole::open(built.bytes);
    ASSERT_TRUE(ole);
    EXPECT_EQ(*ole->stream("WordDocument"), pattern(5000, 15));
    // Without the DIFAT sector there is no FAT: the directory's first sector is still read, the
    // stream's chain stops after its first sector.
    cfb::set32(built.bytes, 0x44, cfb::kEnd);
    auto bare = Ole::open(built.bytes);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare->stream("WordDocument"), pattern(5000, 15).substr(0, 512));
}

}  // namespace

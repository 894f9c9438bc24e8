// OCR of pages as phones photograph them: shot from an angle (the page a trapezium, its lines at
// different slants), and what the blacked-out copy of such a photo still shows to a reader. The pages
// are set and photographed by bench/render_text.cpp and smeared here, so no picture is committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ocr/ocr_internal.h"
#include "ort_test_support.h"
#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/image.h"
#include "quorl/ner.h"
#include "quorl/ocr.h"
#include "quorl/office.h"
#include "quorl/utf8.h"
#include "quorl/paged.h"
#include "render_text.h"

namespace quorl {
namespace {

// The lines of a lease whose parties' data fill the top: the guarantor's line wraps onto a second,
// and the emergency contact's block follows.
const std::vector<std::string> kLease = {
    "房屋租赁合同",
    "出租方（甲方）：陈晓燕，身份证号510107199212300066，手机13924561234",
    "承租方（乙方）：刘志强，身份证号110105198706153217，手机13701012345",
    "担保人（丙方）：王建国，身份证号440304198811082315，手机18688123456，",
    "住址深圳市福田区深南大道6008号特区报业大厦1903室。",
    "紧急联系人：赵丽华，电话0755-83216789，手机15012349876，",
    "邮箱zhaolihua@example.com。",
    "第一条 房屋坐落于深圳市南山区科技园南路18号海岸大厦2501室。",
};
// The personal data on those lines.
const std::vector<std::string> kValues = {
    "陈晓燕", "510107199212300066", "13924561234", "刘志强",        "110105198706153217",    "13701012345",
    "王建国", "440304198811082315", "18688123456", "0755-83216789", "zhaolihua@example.com", "15012349876",
};

// The text without white space, full-width ASCII forms and the ideographic full stop folded to ASCII (a
// recogniser may read either).
std::string folded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = utf8::decode_at(text, i);
        i += d.width;
        char32_t c = d.c;
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (c == U'。') c = '.';
        if (c == ' ' || c == '\t' || c == '\n' || c == 0x3000) continue;
        utf8::append(out, c);
    }
    return out;
}

// Rows y0..y1 of the page smeared by a box blur `r` pixels wide each way, as a hand moving during the shot.
void smear(RgbImage& page, std::uint32_t y0, std::uint32_t y1, int r) {
    const RgbImage before = page;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < page.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0, n = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; dx += 2) {
                        const long xx = static_cast<long>(x) + dx, yy = static_cast<long>(y) + dy;
                        if (xx < 0 || yy < 0 || xx >= page.width || yy >= page.height) continue;
                        sum += before.at(static_cast<std::uint32_t>(xx), static_cast<std::uint32_t>(yy))[c], ++n;
                    }
                page.pixels[(static_cast<std::size_t>(y) * page.width + x) * 3 + c] =
                    static_cast<std::uint8_t>(sum / n);
            }
}

class OcrPhoto : public ort_testing::WithOcrModels {
protected:
    // The lease set at 200 dpi (36 px type) and photographed from the lower left: the top edge falls
    // by 3° to the right and the bottom edge rises by 1°, so no single turn levels every line.
    static RgbImage lease_photo(int smeared = 0) {
        RgbImage page = bench::render_lines(kLease, 1654, 640, 110, 36.0);
        // The guarantor's two lines (rows 3 and 4, one every 57.6 pixels from 110).
        if (smeared) smear(page, 270, 390, smeared);
        return bench::photographed(page, {{{60, 30}, {1600, 180}, {20, 600}, {1500, 560}}});
    }
};
TEST_F(OcrPhoto, APageShotFromAnAngleReadsEveryLine) {
    auto scan = ocr::ocr_pages({lease_photo()}, models, {});
    ASSERT_TRUE(scan) << scan.error().full();
    const std::string text = folded(scan->text);
    for (const std::string& line : kLease)
        EXPECT_NE(text.find(folded(line)), std::string::npos) << line << "\n" << scan->text;
}

// A value that ends a full row and the value that begins the next stay two values: the e-mail address
// does not swallow the identity number under it.
TEST_F(OcrPhoto, ValuesOnTwoWrappedRowsAreFoundApart) {
    const RgbImage page = bench::render_lines(
        {"联系人陈晓燕，身份证号码如下，邮箱chenxy@example.com", "510107199212300066。"}, 1200, 180, 40, 32.0);
    auto scan = ocr::ocr_pages({page}, models, {});
    ASSERT_TRUE(scan) << scan.error().full();
    Engine engine = Engine::create();
    auto spans = engine.detect_with(scan->text, false);
    ASSERT_TRUE(spans) << spans.error().full();
    const CharText text(scan->text);
    std::vector<std::pair<Kind, std::string>> found;
    for (const Span& s : *spans) found.emplace_back(s.kind, text.slice(s.start, s.end));
    EXPECT_NE(std::ranges::find(found, std::pair<Kind, std::string>{Kind::IdNumber, "510107199212300066"}), found.end())
        << scan->text;
    EXPECT_NE(std::ranges::find(found, std::pair<Kind, std::string>{Kind::Email, "chenxy@example.com"}), found.end())
        << scan->text;
}

// A page photographed upside down or on its side reads as if upright, and is kept turned upright
// (its lines lie on the stored page). A level page is read once, as it lies.
TEST_F(OcrPhoto, APageUpsideDownOrOnItsSideIsReadTurnedUpright) {
    const std::vector<std::string> lines(kLease.begin() + 1, kLease.begin() + 3);
    const RgbImage upright = bench::render_lines(lines, 1300, 180, 40, 32.0);
    const struct {
        const char* name;
        RgbImage (*turn)(const RgbImage&);
    } cases[] = {
        {"as it lies", nullptr},
        {"upside down", image::rotate180},
        {"turned right", image::rotate90},
        {"turned left", image::rotate270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scan = ocr::ocr_pages({c.turn ? c.turn(upright) : upright}, models, {});
        ASSERT_TRUE(scan) << scan.error().full();
        const std::string text = folded(scan->text);
        for (const std::string& line : lines)
            EXPECT_NE(text.find(folded(line)), std::string::npos) << line << "\n" << scan->text;
        const ocr::ScanPage& page = scan->scan.pages[0];
        EXPECT_EQ(page.image.width, upright.width);
        EXPECT_TRUE(page.unread.empty());
    }
}

// What recognition cannot read on a photo is black in the blacked-out copy unless the user keeps it:
// the guarantor's lines, smeared past reading, leave unread boxes; the copy shows none of them, and none
// of the parties' data can be read back from it.
TEST_F(OcrPhoto, WhatCannotBeReadIsBlackInTheBlackedOutCopy) {
    auto scan = ocr::ocr_pages({lease_photo(6)}, models, {});
    ASSERT_TRUE(scan) << scan.error().full();
    OfficeDoc doc;
    doc.kind = FileKind::Image;
    doc.ocr = true;
    doc.text = scan->text;
    doc.set_road(ScanRoad{std::move(scan->scan)});
    const std::vector<ocr::Box>& unread = doc.scan()->pages[0].unread;
    ASSERT_FALSE(unread.empty()) << doc.text;
    EXPECT_EQ(doc.text.find("440304198811082315"), std::string::npos) << "the smeared lines are not read";
    ASSERT_EQ(doc.unread_boxes().size(), unread.size());

    // Detected as the window does, with the shipped recogniser for the names.
    auto recogniser = ner::Ner::load(QUORL_SHIPPED_NER_MODEL, true);
    ASSERT_TRUE(recogniser) << recogniser.error().full();
    Engine engine = Engine::create(std::move(*recogniser));
    auto spans = engine.detect_with(doc.text, false);
    ASSERT_TRUE(spans) << spans.error().full();
    auto copy = doc.write_redacted_with(*spans, {});
    ASSERT_TRUE(copy) << copy.error().full();
    ASSERT_EQ(copy->ext, "png");
    auto painted = image::decode(copy->bytes);
    ASSERT_TRUE(painted) << painted.error().full();
    auto black = [&](const RgbImage& img, const ocr::Box& b) {
        for (std::uint32_t y = b.y0; y < b.y1; ++y)
            for (std::uint32_t x = b.x0; x < b.x1; ++x)
                if (img.at(x, y)[0] > 0) return false;
        return true;
    };
    for (const ocr::Box& b : unread) EXPECT_TRUE(black(*painted, b)) << b.x0 << "," << b.y0;

    // Read back, the copy gives away none of the parties' data.
    auto again = ocr::ocr_pages({*painted}, models, {});
    const std::string read_back = again ? folded(again->text) : "";
    for (const std::string& value : kValues)
        EXPECT_EQ(read_back.find(value), std::string::npos) << value << "\n" << read_back;

    // A box the user kept is left as it was.
    const std::size_t keep[] = {0};
    auto kept = doc.write_redacted_with(*spans, {}, {.keep_unread = keep});
    ASSERT_TRUE(kept) << kept.error().full();
    auto shown = image::decode(kept->bytes);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(black(*shown, unread[0]));
    for (std::size_t i = 1; i < unread.size(); ++i) EXPECT_TRUE(black(*shown, unread[i]));
}

}  // namespace
}  // namespace quorl

// The text commands through the command table: detect, preview, commit, restore, mapping,
// set_replacement and reset_session, and how they share the session mapping.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/err.h"
#include "app/state.h"
#include "quorl/char_text.h"
#include "fake_handle.h"

namespace quorl::desktop {
namespace {

using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::TempDir;

// Builds one hit in the form preview and commit take: start and end count code points with the end
// excluded, kind defaults to Person, and source is always Rule.
json span(std::size_t start, std::size_t end, const char* kind = "Person") {
    return {{"start", start}, {"end", end}, {"kind", kind}, {"source", "Rule"}};
}

// Each test gets its own temporary folder and handle, so the session mapping and the placeholder
// numbering start empty.
class TextCommands : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};

    // Calls a command and expects it to succeed. On failure the error's page text goes into the
    // report and a null value comes back, so the test runs on. The answer is dumped and parsed
    // again to turn it into plain json for comparison.
    json ok(std::string_view name, const json& args = json::object()) {
        const Answer a = call_command(app, name, args);
        EXPECT_TRUE(a.has_value()) << name << " " << args.dump() << ": " << (a ? "" : page_text(a.error()));
        return a ? json::parse(a->dump()) : json();
    }
    // Expects the command to fail and returns its page text, or "" if it succeeded.
    std::string error(std::string_view name, const json& args) {
        const Answer a = call_command(app, name, args);
        EXPECT_FALSE(a.has_value()) << name << " " << args.dump();
        return a ? "" : page_text(a.error());
    }
    // The mapping as [replacement, original] pairs.
    json pairs() { return ok("mapping"); }
};

TEST_F(TextCommands, PreviewPiecesAndCommitAnswerTheSameMaskedText) {
    struct Case {
        const char* what;
        std::string text;
        json spans;
        const char* preview;
    };
    // A span that starts inside one already replaced is dropped. Of two spans at the same start,
    // the one listed first wins. An empty span is skipped. Numbers follow text order, not list
    // order, so span(4, 6), though listed first, still gets [人名2].
    const Case cases[] = {
        {"no spans", "张三来了", json::array(),
         R"({"segments":[{"text":"张三来了","placeholder":null,"kind":null}],"masked":"张三来了"})"},
        {"empty text", "", json::array(), R"({"segments":[],"masked":""})"},
        {"overlap: only the first is replaced", "张三丰来了吧", json::array({span(0, 3), span(1, 5)}),
         R"({"segments":[{"text":"张三丰","placeholder":"[人名1]","kind":"Person"},)"
         R"({"text":"来了吧","placeholder":null,"kind":null}],"masked":"[人名1]来了吧"})"},
        {"same start: the one listed first", "张三丰来了", json::array({span(0, 2), span(0, 3, "Org")}),
         R"({"segments":[{"text":"张三","placeholder":"[人名1]","kind":"Person"},)"
         R"({"text":"丰来了","placeholder":null,"kind":null}],"masked":"[人名1]丰来了"})"},
        {"empty span skipped, numbering in text order", "致李四、张三",
         json::array({span(4, 6), span(2, 2), span(1, 3)}),
         R"({"segments":[{"text":"致","placeholder":null,"kind":null},)"
         R"({"text":"李四","placeholder":"[人名1]","kind":"Person"},{"text":"、","placeholder":null,"kind":null},)"
         R"({"text":"张三","placeholder":"[人名2]","kind":"Person"}],"masked":"致[人名1]、[人名2]"})"},
        {"positions are code points", "😀张三", json::array({span(1, 3)}),
         R"({"segments":[{"text":"😀","placeholder":null,"kind":null},)"
         R"({"text":"张三","placeholder":"[人名1]","kind":"Person"}],"masked":"😀[人名1]"})"},
    };
    // Each case runs on a fresh handle, because a mapping left by an earlier case would reuse or
    // shift the numbers.
    for (const auto& c : cases) {
        TempDir dir;
        FakeHandle fresh(dir.path());
        const json args = {{"text", c.text}, {"spans", c.spans}};
        const Answer preview = call_command(fresh, "preview", args);
        ASSERT_TRUE(preview.has_value()) << c.what;
        EXPECT_EQ(preview->dump(), c.preview) << c.what;
        const Answer commit = call_command(fresh, "commit", args);
        ASSERT_TRUE(commit.has_value()) << c.what;
        // Commit answers only the masked string, which must equal preview's masked field.
        EXPECT_EQ(*commit, (*preview)["masked"]) << c.what;
    }
}

// Previews record nothing. The first commit records both pairs, and the second, with the same
// hits, reuses them and adds none.
TEST_F(TextCommands, PreviewChangesNothingAndASecondCommitAddsNothing) {
    const json args = {{"text", "张三给李四打电话"}, {"spans", json::array({span(0, 2), span(3, 5)})}};
    const json first = ok("preview", args);
    const json second = ok("preview", args);
    EXPECT_EQ(first, second);
    EXPECT_EQ(pairs(), json::array());
    EXPECT_EQ(ok("commit", args), first["masked"]);
    const json after_one = pairs();
    EXPECT_EQ(after_one, json::parse(R"([["[人名1]","张三"],["[人名2]","李四"]])"));
    EXPECT_EQ(ok("commit", args), first["masked"]);
    EXPECT_EQ(pairs(), after_one);
    EXPECT_EQ(ok("status")["mapping_count"], 2);
    // A preview after the commit reuses the recorded replacements.
    EXPECT_EQ(ok("preview", {{"text", "李四"}, {"spans", json::array({span(0, 2)})}})["masked"], "[人名2]");
}

// One pair is committed first, so the final check shows that refused calls leave a non-empty
// mapping untouched.
TEST_F(TextCommands, SpansOutsideTheirTextAreRefusedAndMaskNothing) {
    ok("commit", {{"text", "王五"}, {"spans", json::array({span(0, 2)})}});
    const json before = pairs();
    struct Case {
        std::string text;
        json spans;
        const char* error;
    };
    // Each message names the hit by its 1-based place in the list, gives its range as sent and
    // gives the text's length in code points. A reversed range such as [3, 1) and a range at the
    // largest 64-bit value are refused alike.
    const Case cases[] = {
        {"张三来了", json::array({span(0, 2), span(2, 9)}),
         "第 2 个命中的位置 [2, 9) 不在文本之内（文本共 4 个字符），请重新识别后再试"},
        {"张三来了", json::array({span(3, 1)}),
         "第 1 个命中的位置 [3, 1) 不在文本之内（文本共 4 个字符），请重新识别后再试"},
        // Three code points, though a UTF-16 page would count four.
        {"😀张三", json::array({span(1, 4)}),
         "第 1 个命中的位置 [1, 4) 不在文本之内（文本共 3 个字符），请重新识别后再试"},
        {"", json::array({span(0, 1)}), "第 1 个命中的位置 [0, 1) 不在文本之内（文本共 0 个字符），请重新识别后再试"},
        {"张三", json::array({span(18446744073709551615ull, 18446744073709551615ull)}),
         "第 1 个命中的位置 [18446744073709551615, 18446744073709551615) 不在文本之内（文本共 2 个字符），请重新识别后再试"},
    };
    for (const auto& c : cases) {
        const json args = {{"text", c.text}, {"spans", c.spans}};
        EXPECT_EQ(error("preview", args), c.error) << c.text;
        EXPECT_EQ(error("commit", args), c.error) << c.text;
    }
    EXPECT_EQ(pairs(), before);
}

// Eleven names give two-digit numbers, which is where byte order and number order part.
TEST_F(TextCommands, MappingListsPairsInByteOrder) {
    EXPECT_EQ(pairs(), json::array());
    const std::vector<std::string> names = {"赵一", "钱二", "孙三", "李四", "周五",  "吴六",
                                            "郑七", "王八", "冯九", "陈十", "褚十一"};
    std::string text;
    json spans = json::array();
    std::size_t at = 0;
    for (const auto& n : names) {
        // 褚十一 has three code points and the others two. at steps over the name and the "，" after
        // it, so the spans run (0, 2), (3, 5) and so on.
        const std::size_t len = n == "褚十一" ? 3 : 2;
        spans.push_back(span(at, at + len));
        text += n + "，";
        at += len + 1;
    }
    ok("commit", {{"text", text}, {"spans", spans}});
    std::vector<std::string> keys;
    // p[0] is the placeholder and p[1] the original.
    for (const auto& p : pairs()) keys.push_back(p[0]);
    ASSERT_EQ(keys.size(), 11u);
    // Byte order, not number order: "]" (0x5D) sorts after every digit, so the two-digit numbers
    // come before [人名1], and [人名2] follows it.
    EXPECT_EQ(keys[0], "[人名10]");
    EXPECT_EQ(keys[1], "[人名11]");
    EXPECT_EQ(keys[2], "[人名1]");
    EXPECT_EQ(keys[3], "[人名2]");
    EXPECT_EQ(keys[10], "[人名9]");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // [人名10] belongs to 陈十, the tenth name, so numbers are handed out in text order.
    EXPECT_EQ(pairs()[0], json::array({"[人名10]", "陈十"}));
}

// The replacement is trimmed: "  甲先生 " is stored as "甲先生". Preview uses it even before any commit,
// and restore undoes it.
TEST_F(TextCommands, SetReplacementSetsAndBlankClears) {
    const json args = {{"text", "张三来电"}, {"spans", json::array({span(0, 2)})}};
    EXPECT_TRUE(
        ok("set_replacement", {{"kind", "Person"}, {"original", "张三"}, {"replacement", "  甲先生 "}}).is_null());
    EXPECT_EQ(ok("preview", args)["masked"], "甲先生来电");
    EXPECT_EQ(pairs(), json::parse(R"([["甲先生","张三"]])"));
    EXPECT_EQ(ok("restore", {{"text", "甲先生回电了"}}), "张三回电了");
    // Another kind's replacement for the same text is its own.
    EXPECT_EQ(ok("preview", {{"text", "张三来电"}, {"spans", json::array({span(0, 2, "Org")})}})["masked"],
              "[机构1]来电");

    // Each round sets a replacement and then clears it with a blank: spaces, an ideographic space,
    // an empty string or the original itself. Each of these brings back the numbered placeholder
    // and an empty mapping.
    for (const char* blank : {"   ", "\u3000", "", "张三"}) {
        ok("set_replacement", {{"kind", "Person"}, {"original", "张三"}, {"replacement", "甲先生"}});
        ok("set_replacement", {{"kind", "Person"}, {"original", "张三"}, {"replacement", blank}});
        EXPECT_EQ(ok("preview", args)["masked"], "[人名1]来电") << '"' << blank << '"';
        EXPECT_EQ(pairs(), json::array()) << '"' << blank << '"';
    }
}

// Replacements that restore could not tell apart from other text are refused with the reason, and
// the mapping stays exactly as it was.
TEST_F(TextCommands, SetReplacementRefusesWhatRestoreWouldConfuse) {
    // Before the cases run, 张三 holds [人名1] and 王五 holds 乙某人; each case then tries a replacement
    // for 李四.
    const std::string text = "张三和李四是同事，甲某也在";
    ok("commit", {{"text", text}, {"spans", json::array({span(0, 2)})}});
    ok("set_replacement", {{"kind", "Person"}, {"original", "王五"}, {"replacement", "乙某人"}});
    const json before = pairs();
    struct Case {
        const char* replacement;
        bool with_text;
        const char* error;
    };
    // The refusals in turn: a key already in use as a placeholder, a key already in use as another
    // replacement, text holding a placeholder in its full-width bracket form, a single character,
    // and, when the original text is sent along, a replacement that this text already holds
    // elsewhere (甲某).
    const Case cases[] = {
        {"[人名1]", false, "「[人名1]」已是「张三」的替换文字，还原时两者会混在一起，请换一个"},
        {"乙某人", false, "「乙某人」已是「王五」的替换文字，还原时两者会混在一起，请换一个"},
        {"【人名1】", false, "「【人名1】」里的「【人名1】」是「张三」的占位符，还原时会换成它，请换一个"},
        {"甲", false, "替换文字至少要两个字：「甲」太短，还原时会把回复里别处的同一个字也换掉"},
        {"甲某", true, "原文里别处也有「甲某」：还原时那里也会被换成「李四」，请换一个替换文字"},
    };
    for (const Case& c : cases) {
        json args = {{"kind", "Person"}, {"original", "李四"}, {"replacement", c.replacement}};
        if (c.with_text) args["text"] = text;
        EXPECT_EQ(error("set_replacement", args), c.error);
        EXPECT_EQ(pairs(), before) << c.replacement;
        // Restore still answers as before, which shows the mapping was not touched.
        EXPECT_EQ(ok("restore", {{"text", "[人名1]"}}), "张三") << c.replacement;
    }
    // Without the clash the same replacement is taken.
    ok("set_replacement", {{"kind", "Person"}, {"original", "李四"}, {"replacement", "甲某"}, {"text", "李四来了"}});
    EXPECT_EQ(ok("restore", {{"text", "甲某和[人名1]"}}), "李四和张三");
}

// Reset drops every pair, so restore leaves [人名1] as it is and the next commit hands out [人名1]
// again.
TEST_F(TextCommands, ResetEmptiesTheMappingAndNumberingStartsAgain) {
    ok("commit", {{"text", "张三和李四"}, {"spans", json::array({span(0, 2), span(3, 5)})}});
    EXPECT_EQ(ok("status")["mapping_count"], 2);
    EXPECT_TRUE(ok("reset_session").is_null());
    EXPECT_EQ(pairs(), json::array());
    EXPECT_EQ(ok("status")["mapping_count"], 0);
    EXPECT_EQ(ok("restore", {{"text", "[人名1]"}}), "[人名1]");
    EXPECT_EQ(ok("commit", {{"text", "王五"}, {"spans", json::array({span(0, 2)})}}), "[人名1]");

    // The style the settings chose outlives the reset.
    app.state().session_mapping.lock()->style = mask::Style::Stars;
    ok("reset_session");
    EXPECT_EQ(app.state().session_mapping.lock()->style, mask::Style::Stars);
    // The style was set on the state directly and survives the reset; in that style 王五 comes out
    // as "**".
    EXPECT_EQ(ok("commit", {{"text", "王五"}, {"spans", json::array({span(0, 2)})}}), "**");
}

// A placeholder the session handed out and a later masked text held as well: the restore view is told
// which ones, so it can mark them; a preview alone records nothing.
TEST_F(TextCommands, AmbiguousPlaceholdersAreThoseALaterTextHeldToo) {
    // The session hands out [人名1] and [人名2].
    EXPECT_EQ(ok("commit", {{"text", "张三和李四"}, {"spans", json::array({span(0, 2), span(3, 5)})}}),
              "[人名1]和[人名2]");
    EXPECT_EQ(ok("ambiguous_placeholders"), json::array());
    // span(15, 17) is 王五. The text also holds 【人名2】, the full-width form of a placeholder already
    // handed out, and [人名9], which was never handed out.
    const json typed = {{"text", "我写的【人名2】和[人名9]，王五"}, {"spans", json::array({span(15, 17)})}};
    ok("preview", typed);
    EXPECT_EQ(ok("ambiguous_placeholders"), json::array());
    EXPECT_EQ(ok("commit", typed), "我写的【人名2】和[人名9]，[人名3]");
    // The placeholder is listed only after the commit, and only [人名2], because [人名9] was never the
    // session's.
    EXPECT_EQ(ok("ambiguous_placeholders"), json::parse(R"(["[人名2]"])"));
    ok("reset_session");
    EXPECT_EQ(ok("ambiguous_placeholders"), json::array());
}

// The restore view's pieces: what each piece of a reply is and what goes back in its place; joined,
// they are what "restore" (and the clipboard shortcut) answers.
TEST_F(TextCommands, RestoreSegmentsSayWhatComesBackAndJoinToTheRestore) {
    // Sets up [人名1] for 张三 and 员工甲 for 李秀英. The third commit, with no hits, is a masked text that
    // holds [人名1].
    ok("commit", {{"text", "张三和李秀英"}, {"spans", json::array({span(0, 2), span(3, 6)})}});
    ok("set_replacement", {{"kind", "Person"}, {"original", "李秀英"}, {"replacement", "员工甲"}});
    ok("commit", {{"text", "我写了[人名1]"}, {"spans", json::array()}});
    // The reply holds a placeholder in full-width brackets with a space inside, a replacement, and
    // a placeholder the session never handed out, which stays as it is.
    const std::string reply = "请【人名 1】和员工甲联系[人名9]";
    const json answer = ok("restore_segments", {{"text", reply}});
    EXPECT_EQ(answer["segments"], json::parse(R"([
        {"text":"请","from":null,"original":null,"choices":[],"own":false},
        {"text":"【人名 1】","from":"placeholder","original":"张三","choices":[],"own":true},
        {"text":"和","from":null,"original":null,"choices":[],"own":false},
        {"text":"员工甲","from":"replacement","original":"李秀英","choices":[],"own":false},
        {"text":"联系","from":null,"original":null,"choices":[],"own":false},
        {"text":"[人名9]","from":"unknown","original":null,"choices":[],"own":false}])"));
    EXPECT_EQ(answer["restored"], "请张三和李秀英联系[人名9]");
    EXPECT_EQ(answer["restored"], ok("restore", {{"text", reply}}));
    EXPECT_EQ(answer["entries"], 3);
}

// The mapping view's rows: by kind, then by number ([人名2] before [人名10]), other replacements after.
TEST_F(TextCommands, MappingRowsComeInNumberOrder) {
    std::string text;
    json spans = json::array();
    // substr takes one three-byte UTF-8 character at a time, so each name is two code points plus
    // "，" and hit i starts at 3 * i. After eleven names, 今天 sits at 33–35 as a Date.
    for (std::size_t i = 0; i < 11; ++i) {
        spans.push_back(span(i * 3, i * 3 + 2));
        text += std::string("甲乙丙丁戊己庚辛壬癸子").substr(i * 3, 3) + "某，";
    }
    spans.push_back(span(33, 35, "Date"));
    text += "今天";
    ok("commit", {{"text", text}, {"spans", spans}});
    ok("set_replacement", {{"kind", "Person"}, {"original", "甲某"}, {"replacement", "员工甲"}});
    std::vector<std::string> keys;
    for (const auto& row : ok("mapping_rows")) {
        keys.push_back(row["key"]);
        EXPECT_EQ(row["clash"], json::array());
    }
    const std::vector<std::string> expected = {"[人名1]",  "[人名2]", "[人名3]", "[人名4]", "[人名5]",
                                               "[人名6]",  "[人名7]", "[人名8]", "[人名9]", "[人名10]",
                                               "[人名11]", "[日期1]", "员工甲"};
    // The Person rows come by number, then the Date row, then the custom replacement 员工甲 last.
    EXPECT_EQ(keys, expected);
}

TEST_F(TextCommands, KindsComeWithTheirLabelsInTheCoresOrder) {
    const json kinds = ok("kinds");
    // One [name, label] pair per kind, in all_kinds order.
    ASSERT_EQ(kinds.size(), KIND_COUNT);
    for (std::size_t i = 0; i < KIND_COUNT; ++i)
        EXPECT_EQ(kinds[i], json::array({kind_name(all_kinds()[i]), label(all_kinds()[i])}));
}

// A replacement that begins like a placeholder is taken, with a word why it is unwise.
TEST_F(TextCommands, SetReplacementWarnsOfABracketInFront) {
    // Half-width, corner and full-width brackets each draw the warning, and the replacement is
    // still set.
    for (const char* r : {"【电话】", "[客户]", "［甲］"}) {
        EXPECT_EQ(ok("set_replacement", {{"kind", "Phone"}, {"original", "13812345678"}, {"replacement", r}}),
                  json({{"warning", "替换文字不要用方括号开头，以免和自动编号的占位符混淆"}}))
            << r;
    }
    EXPECT_TRUE(
        ok("set_replacement", {{"kind", "Phone"}, {"original", "13812345678"}, {"replacement", "客户电话"}}).is_null());
}

TEST_F(TextCommands, RestorePutsRealValuesBack) {
    ok("commit", {{"text", "张三的电话"}, {"spans", json::array({span(0, 2)})}});
    // 【人名 1】 goes back to 张三; [人名2] was never handed out and stays as it is.
    EXPECT_EQ(ok("restore", {{"text", "回复：【人名 1】已联系，[人名2] 未知"}}), "回复：张三已联系，[人名2] 未知");
}

TEST_F(TextCommands, DetectAnswersHitsWithTheirOwnText) {
    // 😀 and 𠀀 are one code point each but four UTF-8 bytes each, so a phone number starting at 4
    // shows that positions count code points.
    const std::string text = "😀𠀀电话13812345678，邮箱 a.b@example.com";
    const Answer answer = call_command(app, "detect", {{"text", text}});
    ASSERT_TRUE(answer.has_value()) << page_text(answer.error());
    const nlohmann::ordered_json& hits = *answer;
    ASSERT_TRUE(hits.is_array());
    // Decoding to code points cuts each hit's text the same way its positions count.
    const std::vector<char32_t> chars = utf8::decode(text);
    bool phone = false;
    for (const auto& h : hits) {
        std::vector<std::string> keys;
        for (auto it = h.begin(); it != h.end(); ++it) keys.push_back(it.key());
        // Every hit carries exactly these keys, in this order.
        EXPECT_EQ(keys, std::vector<std::string>({"start", "end", "kind", "label", "source", "text"}));
        const std::size_t start = h["start"], end = h["end"];
        ASSERT_LE(end, chars.size());
        EXPECT_EQ(h["text"], utf8::encode(chars.data() + start, chars.data() + end)) << h.dump();
        EXPECT_EQ(h["label"], std::string(label(*kind_from_name(h["kind"].get<std::string>()))));
        if (h["kind"] == "Phone") {
            phone = true;
            EXPECT_EQ(start, 4u);
            EXPECT_EQ(h["text"], "13812345678");
        }
    }
    EXPECT_TRUE(phone) << hits.dump();
    // Detect records nothing in the mapping.
    EXPECT_EQ(pairs(), json::array());
}

}  // namespace
}  // namespace quorl::desktop

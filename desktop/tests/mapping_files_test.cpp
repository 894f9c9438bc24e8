// Mapping files: the exact file text, the proposed name's China date, export through the save dialog
// and import with its errors and merge.
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/err.h"
#include "commands/mapping_files.h"
#include "fake_handle.h"
#include "quorl/files.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::permissions;
using testing::read_file;
using testing::span;
using testing::TempDir;
using testing::write_file;

TEST(MappingFileText, OneCompactLineWithEntriesInByteOrder) {
    mask::Mapping m;
    m.entries["[手机号1]"] = "13812345678";
    m.entries["[人名1]"] = "张三";
    m.set_custom(Kind::Org, "岚雀科技", "某公司");  // entered, and its triple follows the entries
    EXPECT_EQ(
        mapping_file_text(m),
        R"({"app":"quorl-desensitize","entries":{"[人名1]":"张三","[手机号1]":"13812345678","某公司":"岚雀科技"},)"
        R"("custom":[["Org","岚雀科技","某公司"]],"version":1})");

    mask::Mapping odd;
    odd.entries["[人名2]"] = "引号\"反斜杠\\换行\n制表\t响铃\x07/斜杠";
    EXPECT_EQ(
        mapping_file_text(odd),
        R"({"app":"quorl-desensitize","entries":{"[人名2]":"引号\"反斜杠\\换行\n制表\t响铃\u0007/斜杠"},"version":1})");
    EXPECT_EQ(mapping_file_text(mask::Mapping{}), R"({"app":"quorl-desensitize","entries":{},"version":1})");
}

TEST(ChinaDate, CivilDateAtUtcPlusEight) {
    struct Case {
        std::int64_t unix_seconds;
        const char* digits;
        const char* what;
    };
    const Case cases[] = {
        {1798759800, "20270101", "23:30 UTC on 31 December 2026 is New Year in China"},
        {1798732799, "20261231", "15:59:59 UTC is still the 31st in China"},
        {1798732800, "20270101", "16:00 UTC is midnight in China"},
        {1783008000, "20260703", "3 July 2026, zero-padded month and day"},
        {1709136000, "20240229", "a leap day"},
        {4107513600, "21000301", "2100 is not a leap year"},
        {0, "19700101", "the epoch"},
        {-86400, "19700101", "a clock before 1970 counts as the epoch"},
    };
    for (const auto& c : cases) EXPECT_EQ(china_date_digits(c.unix_seconds), c.digits) << c.what;
    EXPECT_EQ(mapping_file_name("20270101"), "映射表-20270101.qlmap");
    EXPECT_EQ(chrono_like_today().size(), 8u);
}

class MappingFiles : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};
    fs::path folder = tmp.path() / "保存";

    void SetUp() override { fs::create_directories(folder); }

    void mask_some() {
        ASSERT_TRUE(call_command(
            app, "commit",
            {{"text", "张三 13812345678 李四"},
             {"spans", json::array({span(0, 2, "Person"), span(3, 14, "Phone"), span(15, 17, "Person")})}}));
    }
    json pairs() { return json::parse(call_command(app, "mapping")->dump()); }
    Answer import_file(const fs::path& p) {
        app.answer_next_dialog(p);
        return call_command(app, "import_mapping");
    }
};

TEST_F(MappingFiles, ExportOfAnEmptyMappingOpensNoDialog) {
    const Answer a = call_command(app, "export_mapping");
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(page_text(a.error()), "映射表是空的：先脱敏一些内容再保存");
    EXPECT_TRUE(app.dialogs.empty());
}

TEST_F(MappingFiles, ExportWritesTheFileForItsOwnerOnly) {
    mask_some();
    const fs::path target = folder / "我的映射表.qlmap";
    write_file(target, "older content that is longer than the new file will be, much longer indeed");
    fs::permissions(target, fs::perms(0644));
    app.answer_next_dialog(target);

    const Answer a = call_command(app, "export_mapping");
    ASSERT_TRUE(a.has_value()) << page_text(a.error());
    EXPECT_EQ(*a, target.string());
    EXPECT_EQ(
        read_file(target),
        R"({"app":"quorl-desensitize","entries":{"[人名1]":"张三","[人名2]":"李四","[手机号1]":"13812345678"},"version":1})");
    EXPECT_EQ(permissions(target), 0600u);
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    ASSERT_EQ(app.dialogs.size(), 1u);
    const auto& d = app.dialogs[0];
    EXPECT_EQ(d.kind, "save");
    EXPECT_EQ(d.options.title, "保存映射表（包含原文，请妥善保管）");
    EXPECT_EQ(d.options.file_name, "映射表-" + chrono_like_today() + ".qlmap");
    EXPECT_EQ(d.options.folder, std::nullopt);
    ASSERT_EQ(d.options.filters.size(), 1u);
    EXPECT_EQ(d.options.filters[0].name, "岚雀书卫映射表");
    EXPECT_EQ(d.options.filters[0].extensions, std::vector<std::string>{"qlmap"});
}

TEST_F(MappingFiles, ExportCancelledOrUnwritable) {
    mask_some();
    const Answer cancelled = call_command(app, "export_mapping");
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->is_null());

    app.answer_next_dialog(folder / "没有这个文件夹" / "映射表.qlmap");
    const Answer missing = call_command(app, "export_mapping");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(page_text(missing.error()), "保存失败：文件或文件夹不存在");

    app.answer_next_dialog(folder);  // a folder cannot be replaced by the file
    const Answer onto_folder = call_command(app, "export_mapping");
    ASSERT_FALSE(onto_folder.has_value());
    EXPECT_EQ(page_text(onto_folder.error()).rfind("保存失败：", 0), 0u);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);
    EXPECT_EQ(pairs().size(), 3u);
}

TEST_F(MappingFiles, ExportResetImportRestoresTheSessionAndNumberingGoesOn) {
    mask_some();
    const json before = pairs();
    const fs::path file = folder / "m.qlmap";
    app.answer_next_dialog(file);
    ASSERT_TRUE(call_command(app, "export_mapping"));
    ASSERT_TRUE(call_command(app, "reset_session"));
    EXPECT_EQ(pairs(), json::array());

    const Answer a = import_file(file);
    ASSERT_TRUE(a.has_value()) << page_text(a.error());
    EXPECT_EQ(*a, 3);
    EXPECT_EQ(pairs(), before);
    EXPECT_EQ(app.dialogs.back().kind, "open");
    EXPECT_EQ(app.dialogs.back().options.title, "导入映射表");
    EXPECT_EQ(app.dialogs.back().options.filters[0].extensions, (std::vector<std::string>{"qlmap", "json"}));
    EXPECT_EQ(*call_command(app, "commit", {{"text", "王五"}, {"spans", json::array({span(0, 2, "Person")})}}),
              "[人名3]");

    // Importing the same file again counts its entries but changes nothing.
    const json now = pairs();
    EXPECT_EQ(*import_file(file), 3);
    EXPECT_EQ(pairs(), now);
}

// The table lists a user replacement after an import, so restore must put its value back too: the
// file carries the user replacements as "custom" triples.
TEST_F(MappingFiles, ExportKeepsUserReplacementsForRestore) {
    mask_some();
    ASSERT_TRUE(
        call_command(app, "set_replacement", {{"kind", "Person"}, {"original", "李四"}, {"replacement", "甲某"}}));
    const fs::path file = folder / "m.qlmap";
    app.answer_next_dialog(file);
    ASSERT_TRUE(call_command(app, "export_mapping"));
    EXPECT_EQ(read_file(file),
              R"({"app":"quorl-desensitize","entries":{"[人名1]":"张三","[人名2]":"李四","[手机号1]":"13812345678",)"
              R"("甲某":"李四"},"custom":[["Person","李四","甲某"]],"version":1})");
    const json before = pairs();
    EXPECT_EQ(*call_command(app, "restore", {{"text", "甲某和[人名1]"}}), "李四和张三");

    ASSERT_TRUE(call_command(app, "reset_session"));
    ASSERT_TRUE(import_file(file));
    EXPECT_EQ(pairs(), before);
    EXPECT_EQ(*call_command(app, "restore", {{"text", "甲某和[人名1]"}}), "李四和张三");
    // The value keeps its replacement when masked again.
    EXPECT_EQ(*call_command(app, "commit", {{"text", "李四"}, {"spans", json::array({span(0, 2, "Person")})}}), "甲某");
}

// Placeholders the user wrote in a masked text stay theirs after the session ends: the file keeps them,
// and a later session that imports it never hands them out.
TEST_F(MappingFiles, ExportKeepsTheUsersOwnPlaceholders) {
    const std::string draft = "我写的[人名2]是原文。联系人张伟";
    const Answer masked =
        call_command(app, "commit", {{"text", draft}, {"spans", json::array({span(15, 17, "Person")})}});
    ASSERT_TRUE(masked.has_value());
    EXPECT_EQ(*masked, "我写的[人名2]是原文。联系人[人名1]");
    const fs::path file = folder / "m.qlmap";
    app.answer_next_dialog(file);
    ASSERT_TRUE(call_command(app, "export_mapping"));
    EXPECT_EQ(read_file(file),
              R"({"app":"quorl-desensitize","entries":{"[人名1]":"张伟"},"own_placeholders":["[人名2]"],"version":1})");

    ASSERT_TRUE(call_command(app, "reset_session"));
    ASSERT_TRUE(import_file(file));
    EXPECT_EQ(*call_command(app, "commit", {{"text", "联系人王芳"}, {"spans", json::array({span(3, 5, "Person")})}}),
              "联系人[人名3]");
    EXPECT_EQ(*call_command(app, "restore", {{"text", masked->get<std::string>()}}), draft);
}

TEST_F(MappingFiles, ImportKeepsTheSessionsOwnValuesAndMergesUserReplacements) {
    mask_some();
    const fs::path file = folder / "other.json";
    write_file(file, R"({"entries":{"[人名1]":"另一个人","[人名7]":"赵六"},"custom":[["Org","岚雀科技","某公司"]]})");
    EXPECT_EQ(*import_file(file), 2);
    EXPECT_EQ(pairs(),
              json::parse(R"([["[人名1]","张三"],["[人名2]","李四"],["[人名7]","赵六"],["[手机号1]","13812345678"]])"));
    // The next person continues after the highest imported number; the imported user replacement is used.
    EXPECT_EQ(
        *call_command(app, "commit",
                      {{"text", "王五在岚雀科技"}, {"spans", json::array({span(0, 2, "Person"), span(3, 7, "Org")})}}),
        "[人名8]在某公司");
}

// Yesterday's [人名1] is 黄静, today's 丁芳: after the import a reply to yesterday's text shows the
// clash with both values (never today's value for yesterday's person), the mapping view names it,
// and 丁芳 and 黄静 get new numbers when they are masked again.
TEST_F(MappingFiles, AnImportedPlaceholderTakenTodayIsShownNotGuessed) {
    ASSERT_TRUE(call_command(app, "commit", {{"text", "丁芳"}, {"spans", json::array({span(0, 2, "Person")})}}));
    const fs::path file = folder / "昨天.qlmap";
    write_file(file, R"({"app":"quorl-desensitize","entries":{"[人名1]":"黄静","[人名2]":"周强"},"version":1})");
    EXPECT_EQ(*import_file(file), 2);
    const json answer =
        json::parse(call_command(app, "restore_segments", {{"text", "联系人[人名1]和[人名2]"}})->dump());
    EXPECT_EQ(answer["segments"][1], json::parse(R"({"text":"[人名1]","from":"clash","original":null,
                                                     "choices":["丁芳","黄静"],"own":false})"));
    EXPECT_EQ(answer["restored"], "联系人[人名1]和周强");
    EXPECT_EQ(*call_command(app, "restore", {{"text", "联系人[人名1]"}}), "联系人[人名1]");
    const json rows = json::parse(call_command(app, "mapping_rows")->dump());
    EXPECT_EQ(rows[0], json::parse(R"({"key":"[人名1]","original":"丁芳","clash":["黄静"]})"));
    EXPECT_EQ(
        *call_command(app, "commit",
                      {{"text", "丁芳和黄静"}, {"spans", json::array({span(0, 2, "Person"), span(3, 5, "Person")})}}),
        "[人名3]和[人名4]");
    EXPECT_EQ(*call_command(app, "restore", {{"text", "[人名3]和[人名4]"}}), "丁芳和黄静");
}

// What the window may close without asking about: entries a mapping file holds with the same value.
TEST_F(MappingFiles, UnsavedEntriesAreThoseNoFileHolds) {
    auto unsaved = [&] { return unsaved_mapping_entries(app.state()); };
    EXPECT_EQ(unsaved(), 0u);
    mask_some();
    EXPECT_EQ(unsaved(), 3u);

    // A cancelled or failed export saves nothing.
    ASSERT_TRUE(call_command(app, "export_mapping"));
    app.answer_next_dialog(folder / "没有这个文件夹" / "m.qlmap");
    ASSERT_FALSE(call_command(app, "export_mapping"));
    EXPECT_EQ(unsaved(), 3u);

    const fs::path file = folder / "m.qlmap";
    app.answer_next_dialog(file);
    ASSERT_TRUE(call_command(app, "export_mapping"));
    EXPECT_EQ(unsaved(), 0u);
    EXPECT_EQ((*call_command(app, "status"))["mapping_unsaved"], 0);

    // Masking more, and an own replacement, are not in the file.
    ASSERT_TRUE(call_command(app, "commit", {{"text", "王五"}, {"spans", json::array({span(0, 2, "Person")})}}));
    ASSERT_TRUE(
        call_command(app, "set_replacement", {{"kind", "Person"}, {"original", "张三"}, {"replacement", "甲某"}}));
    EXPECT_EQ(unsaved(), 2u);
    EXPECT_EQ((*call_command(app, "status"))["mapping_unsaved"], 2);

    // Emptied: what is masked again counts as unsaved, even the same values (the file may be gone).
    ASSERT_TRUE(call_command(app, "reset_session"));
    EXPECT_EQ(unsaved(), 0u);
    mask_some();
    EXPECT_EQ(unsaved(), 3u);

    // After a restart, what an import brought in is on file; a file entry whose placeholder the
    // session already gives another value leaves that value unsaved.
    ASSERT_TRUE(call_command(app, "reset_session"));
    ASSERT_TRUE(call_command(app, "commit", {{"text", "赵六"}, {"spans", json::array({span(0, 2, "Person")})}}));
    EXPECT_EQ(unsaved(), 1u);
    ASSERT_TRUE(import_file(file));
    EXPECT_EQ(unsaved(), 1u);  // [人名1] is 赵六 here, 张三 in the file
    ASSERT_TRUE(call_command(app, "reset_session"));
    ASSERT_TRUE(import_file(file));
    EXPECT_EQ(unsaved(), 0u);
}

TEST_F(MappingFiles, ImportErrorsLeaveTheSessionAsItWas) {
    mask_some();
    const json before = pairs();
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty entries", R"({"app":"quorl-desensitize","entries":{},"version":1})", "这个映射表是空的"},
        {"a scheme file", R"({"app":"quorl-desensitize","scheme":{"name":"x","kinds":[]},"type":"scheme","version":1})",
         "这不是岚雀书卫保存的映射表"},
        {"not JSON", "映射表", "这不是岚雀书卫保存的映射表"},
        {"empty file", "", "这不是岚雀书卫保存的映射表"},
        {"an array", R"([{"[人名1]":"张三"}])", "这不是岚雀书卫保存的映射表"},
        {"entries not an object", R"({"entries":[["[人名1]","张三"]]})", "这不是岚雀书卫保存的映射表"},
        {"a value not a string", R"({"entries":{"[人名1]":1}})", "这不是岚雀书卫保存的映射表"},
        {"an unknown style", R"({"entries":{"[人名1]":"张三"},"style":"Bold"})", "这不是岚雀书卫保存的映射表"},
        {"a bad custom triple", R"({"entries":{"[人名1]":"张三"},"custom":[["Person","张三"]]})",
         "这不是岚雀书卫保存的映射表"},
        {"a repeated key", R"({"entries":{"[人名9]":"甲","[人名9]":"乙"}})", "这不是岚雀书卫保存的映射表"},
        {"trailing text", R"({"entries":{"[人名9]":"甲"}} x)", "这不是岚雀书卫保存的映射表"},
        {"not UTF-8", "{\"entries\":{\"[人名9]\":\"\xC0\xAF\"}}", "读取失败：文件不是 UTF-8 文本"},
        // One of ours that ends too soon.
        {"cut short", R"({"app":"quorl-desensitize","entries":{"[人名1]":"张)",
         "这个映射表文件不完整（可能没有保存完或复制完），无法导入；请找一份完整的映射表"},
        // Values that would restore as nothing.
        {"an empty value", R"({"entries":{"[人名9]":"王五","[人名8]":""}})",
         "这个映射表不能导入：映射表里「[人名8]」的原文是空的"},
        {"a user replacement of nothing", R"({"entries":{"[人名9]":"王五"},"custom":[["Person","","某人"]]})",
         "这个映射表不能导入：映射表里替换文字「某人」的原文是空的"},
    };
    for (const auto& c : cases) {
        const fs::path file = folder / "bad.qlmap";
        write_file(file, c.bytes);
        const Answer a = import_file(file);
        ASSERT_FALSE(a.has_value()) << c.what;
        EXPECT_EQ(page_text(a.error()), c.error) << c.what;
        EXPECT_EQ(pairs(), before) << c.what;
    }

    const Answer missing = import_file(folder / "不存在.qlmap");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(page_text(missing.error()), "读取失败：文件或文件夹不存在");
    const Answer a_folder = import_file(folder);
    ASSERT_FALSE(a_folder.has_value());
    EXPECT_EQ(page_text(a_folder.error()), "读取失败：这是一个文件夹，不是文件");
    // A file over the cap is refused before it is read (a sparse file: its size costs no disk), and
    // the refusal keeps its code on the way to the page.
    const fs::path huge = folder / "huge.qlmap";
    write_file(huge, "");
    fs::resize_file(huge, files::kMaxTextFile + 1);
    const Answer too_large = import_file(huge);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(page_text(too_large.error()), "读取失败：文件太大，不是映射表");
    EXPECT_EQ(too_large.error().code(), Error::Code::TooLarge);
    EXPECT_EQ(missing.error().code(), Error::Code::NotFound);

    const Answer cancelled = call_command(app, "import_mapping");
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_TRUE(cancelled->is_null());
    EXPECT_EQ(pairs(), before);
}

TEST_F(MappingFiles, ImportAcceptsAFileWithoutTheAppMarker) {
    const fs::path file = folder / "plain.json";
    write_file(file, "\n  {\"entries\":{\"[地址1]\":\"北京市海淀区\"},\"other\":[1,2]}\n");
    EXPECT_EQ(*import_file(file), 1);
    EXPECT_EQ(pairs(), json::parse(R"([["[地址1]","北京市海淀区"]])"));
    EXPECT_EQ(*call_command(app, "restore", {{"text", "寄到[地址1]"}}), "寄到北京市海淀区");
}

}  // namespace
}  // namespace quorl::desktop

// The command table: every name the page may call, where each runs, and the argument rules applied
// before any body runs.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/err.h"
#include "commands/commands.h"
#include "fake_handle.h"
#include "loopback_server.h"

namespace quorl::desktop {
namespace {

using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::TempDir;

// The table must hold exactly these names: 20 tasks and 33 run at once. The two lists share no
// name.
TEST(CommandTable, EveryCommandByNameWithWhereItRuns) {
    // Dialogs, documents, page images and the network run as tasks; everything else at once.
    const std::set<std::string> tasks = {
        "export_mapping", "import_mapping", "export_scheme",    "import_scheme",     "open_file",
        "open_path",      "export_file",    "export_redacted",  "restore_file",      "restore_path",
        "page_image",     "auto_boxes",     "batch_pick_files", "batch_pick_folder", "batch_pick_output",
        "check_update",   "install_update", "report_error",     "report_status",     "picture_image"};
    const std::set<std::string> at_once = {"detect",          "preview",           "commit",
                                           "restore",         "restore_segments",  "kinds",
                                           "mapping",         "mapping_rows",      "ambiguous_placeholders",
                                           "set_replacement", "reset_session",     "status",
                                           "get_dict",        "save_dict",         "test_rule",
                                           "check_rules",     "schemes",           "get_settings",
                                           "save_settings",   "take_pending_file", "cancel_open",
                                           "close_file",      "span_boxes",        "picture_boxes",
                                           "reveal",          "batch_expand",      "batch_start",
                                           "batch_cancel",    "log_client_error",  "reveal_log",
                                           "log_info",        "open_site",         "quit"};
    std::set<std::string> seen;
    for (const Command& c : command_table()) {
        const std::string name(c.name);
        // set::insert returns false in .second for a name already seen, which catches a duplicate
        // entry.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        // find_command must return the address of this very table entry, not an equal copy.
        EXPECT_EQ(find_command(c.name), &c);
        // The message names the side the test expects when the name is missing from its list.
        if (c.runs == Runs::Task) EXPECT_TRUE(tasks.contains(name)) << name << " should run at once";
        else EXPECT_TRUE(at_once.contains(name)) << name << " should run as a task";
        for (const Param& p : c.arguments()) {
            // One lower-case word per key, except batch_start's outDir.
            const std::string key(p.key);
            // find_first_not_of returns npos only when every byte is a lower-case ASCII letter. An
            // empty key also yields npos.
            const bool word = key.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
            EXPECT_TRUE(word || (name == "batch_start" && key == "outDir")) << name << "." << key;
        }
    }
    // Each name was found in one of two disjoint lists, so matching the summed size means the
    // table holds no name outside them and misses none.
    EXPECT_EQ(seen.size(), tasks.size() + at_once.size());
    EXPECT_EQ(seen.size(), 53u);
}

TEST(CommandTable, NamesMatchByteForByte) {
    TempDir tmp;
    FakeHandle app(tmp.path());
    // Lookup is exact: case, surrounding spaces, prefixes, hyphen or camel-case forms and the
    // empty name all return nullptr.
    for (const char* name : {"Detect", "detect ", " detect", "dete", "DETECT", "reset-session", "resetSession", ""})
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
    const Answer a = call_command(app, "Status");
    ASSERT_FALSE(a.has_value());
    // Calling an unknown name fails with the name echoed exactly as given.
    EXPECT_EQ(page_text(a.error()), "没有这个命令：Status");
}

struct ArgCase {
    const char* command;
    json args;
    // Either the page text of the error or the dump of the body's JSON answer, so a string answer
    // appears with its quotes.
    std::string answer;  // the argument error, or what the body answered
};

class Arguments : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};

    void check(const std::vector<ArgCase>& cases) {
        for (const auto& c : cases) {
            const Answer a = call_command(app, c.command, c.args);
            // Successes and failures end up in the same string, so one expected value covers both
            // outcomes.
            const std::string got = a ? a->dump() : page_text(a.error());
            EXPECT_EQ(got, c.answer) << c.command << " " << c.args.dump();
        }
    }
};

TEST_F(Arguments, TypesAreCheckedBeforeTheBodyRuns) {
    // A valid span. with() copies it and spoils exactly one key, so each preview case isolates a
    // single bad field.
    const json span = {{"start", 0}, {"end", 2}, {"kind", "Person"}, {"source", "Rule"}};
    auto with = [&](const char* key, json value) {
        json s = span;
        s[key] = std::move(value);
        return s;
    };
    // Each case breaks one rule: a kind that is not an exact kind name (lower case, trailing
    // space, a number); a negative or fractional offset; a span missing source; a single span
    // where a list is needed; width 4294967296, one above the 32-bit maximum; a range of one
    // element; mixed list types; a string id; a file without rel; a three-number box; a list where
    // an object is needed.
    check({
        {"set_replacement",
         {{"kind", "person"}, {"original", "张三"}, {"replacement", "甲"}},
         "命令 set_replacement 的参数 kind 应是种类名称（如 Person）"},
        {"set_replacement",
         {{"kind", "Region "}, {"original", "张三"}, {"replacement", "甲"}},
         "命令 set_replacement 的参数 kind 应是种类名称（如 Person）"},
        {"set_replacement",
         {{"kind", 0}, {"original", "张三"}, {"replacement", "甲"}},
         "命令 set_replacement 的参数 kind 应是种类名称（如 Person）"},
        {"set_replacement", {{"kind", "Person"}, {"original", "张三"}}, "命令 set_replacement 缺少参数 replacement"},
        {"preview",
         {{"text", "张三"}, {"spans", json::array({with("kind", "Nobody")})}},
         "命令 preview 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"preview",
         {{"text", "张三"}, {"spans", json::array({with("start", -1)})}},
         "命令 preview 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"preview",
         {{"text", "张三"}, {"spans", json::array({with("end", 1.5)})}},
         "命令 preview 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"commit",
         {{"text", "张三"}, {"spans", json::array({json{{"start", 0}, {"end", 2}, {"kind", "Person"}}})}},
         "命令 commit 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"commit",
         {{"text", "张三"}, {"spans", span}},
         "命令 commit 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"page_image",
         {{"page", 0}, {"width", 4294967296ull}},
         "命令 page_image 的参数 width 应是不超过 4294967295 的非负整数"},
        {"page_image", {{"page", -1}, {"width", 800}}, "命令 page_image 的参数 page 应是非负整数"},
        {"span_boxes",
         {{"ranges", json::array({json::array({1})})}},
         "命令 span_boxes 的参数 ranges 应是[起点, 终点] 的列表"},
        {"check_rules", {{"patterns", json::array({"\\d+", 3})}}, "命令 check_rules 的参数 patterns 应是字符串列表"},
        {"report_status", {{"ids", json::array({"7"})}}, "命令 report_status 的参数 ids 应是整数列表"},
        {"batch_start",
         {{"files", json::array({json{{"path", "/a.docx"}}})}},
         "命令 batch_start 的参数 files 应是文件列表（每项含 path、rel）"},
        {"batch_start", {{"files", json::array()}, {"outDir", 3}}, "命令 batch_start 的参数 outDir 应是字符串"},
        {"export_redacted",
         {{"spans", json::array()}, {"manual", json::array({json::array({0, json::array({0, 0, 1})})})}},
         "命令 export_redacted 的参数 manual 应是[页码, [x0, y0, x1, y1]] 的列表"},
        {"save_settings",
         {{"settings", json::array()}},
         "命令 save_settings 的参数 settings 应是设置记录（含 auto_update 等字段的对象）"},
    });
}

TEST_F(Arguments, OptionalArgumentsAbsentOrNullAndUnknownKeysIgnored) {
    // The report service where nobody listens: the network message shows the arguments passed.
    const std::string nobody = "http://127.0.0.1:" + std::to_string(testing::LoopbackServer::closed_port());
    ::setenv("QUORL_PAY_URL", nobody.c_str(), 1);
    // null is treated as absent for optional arguments. ids accept a negative integer and one
    // above 2^53. A box corner may be fractional (0.5).
    check({
        // An empty list passes the check and is refused by the body.
        {"batch_start", {{"files", json::array()}}, "还没有添加文件"},
        {"batch_start", {{"files", json::array()}, {"outDir", nullptr}}, "还没有添加文件"},
        {"report_error",
         {{"message", "出错了"}, {"kind", nullptr}, {"contact", nullptr}},
         "连不上岚雀书卫服务器，请检查网络后重试"},
        {"report_status", {{"ids", json::array({-3, 9007199254740993ll})}}, "连不上岚雀书卫服务器，请检查网络后重试"},
        // No document is open: the arguments passed the check and the body answered.
        {"export_redacted",
         {{"spans", json::array()}, {"manual", json::array({json::array({2, json::array({0, 0.5, 1, 1})})})}},
         "没有打开的文件"},
        {"export_redacted", {{"spans", json::array()}, {"manual", nullptr}}, "没有打开的文件"},
        // A required argument is never optional, null included.
        {"save_dict", {{"text", nullptr}}, "命令 save_dict 的参数 text 应是字符串"},
        {"save_dict", json::object(), "命令 save_dict 缺少参数 text"},
        // Keys the command does not know change nothing.
        {"mapping", {{"text", 5}, {"spans", "x"}}, "[]"},
        {"restore", {{"text", "[人名1]"}, {"Text", 1}}, "\"[人名1]\""},
    });
    ::unsetenv("QUORL_PAY_URL");
}

// One entry is committed first, so "untouched" is tested against a non-empty mapping.
TEST_F(Arguments, FirstBadArgumentInTableOrderIsReportedAndTheMappingIsUntouched) {
    ASSERT_TRUE(
        call_command(app, "commit",
                     {{"text", "张三"},
                      {"spans", json::array({{{"start", 0}, {"end", 2}, {"kind", "Person"}, {"source", "Rule"}}})}}));
    // Copies the entries under the lock so the comparison at the end sees this snapshot.
    const auto before = app.state().session_mapping.lock()->entries;
    check({
        {"preview", json::object(), "命令 preview 缺少参数 text"},
        {"preview", {{"text", "李四"}}, "命令 preview 缺少参数 spans"},
        {"preview", {{"spans", 1}, {"text", 2}}, "命令 preview 的参数 text 应是字符串"},
        {"commit",
         {{"text", "李四"}, {"spans", nullptr}},
         "命令 commit 的参数 spans 应是命中列表（每项含 start、end、kind、source）"},
        {"commit", json::array({"李四"}), "命令 commit 的参数应是一个对象"},
        {"set_replacement",
         {{"kind", "Persons"}, {"original", "张三"}, {"replacement", "甲"}},
         "命令 set_replacement 的参数 kind 应是种类名称（如 Person）"},
    });
    // None of the refused calls added, removed or changed a mapping entry.
    EXPECT_EQ(app.state().session_mapping.lock()->entries, before);
}

}  // namespace
}  // namespace quorl::desktop

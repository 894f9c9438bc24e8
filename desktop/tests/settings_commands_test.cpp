// The dictionary, rule, preset, settings and scheme-file commands through the command table.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/err.h"
#include "app/settings.h"
#include "commands/settings.h"
#include "quorl/schemes.h"
#include "fake_handle.h"
#include "quorl/files.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Answers only the permission bits, so a result of 0600 means owner read and write with nothing
// for group or others. A path that cannot be stat'ed gives 0, which never equals 0600, so a
// missing file fails the check instead of stopping the test.
unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Each test gets a fresh temporary folder with the handle rooted in it. `data` is the folder under
// it where these tests expect dict.txt and settings.json to be written.
class SettingsCommands : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};
    fs::path data = tmp.path() / "data";

    // Expects the command to succeed. On failure it records the command, its arguments and the
    // error's page text, then returns a null json so the test can go on. On success it returns the
    // answer re-parsed from its dumped text.
    json ok(std::string_view name, const json& args = json::object()) {
        const Answer a = call_command(app, name, args);
        EXPECT_TRUE(a.has_value()) << name << " " << args.dump() << ": " << (a ? "" : page_text(a.error()));
        return a ? json::parse(a->dump()) : json();
    }
    // The opposite of `ok`: it expects a failure and returns that failure's page text. It returns
    // an empty string if the command succeeded, so a comparison with the expected message then
    // fails visibly.
    std::string error(std::string_view name, const json& args = json::object()) {
        const Answer a = call_command(app, name, args);
        EXPECT_FALSE(a.has_value()) << name << " " << args.dump();
        return a ? "" : page_text(a.error());
    }
    // The kinds of the User hits that detection finds in a text.
    std::vector<std::pair<std::string, std::string>> user_hits(const std::string& text) {
        // Keeps only spans whose source is "User", as (text, kind) pairs in the order detection
        // answers them. Rule or recogniser hits in the same text are left out.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& s : ok("detect", {{"text", text}}))
            if (s["source"] == "User") out.emplace_back(s["text"], s["kind"]);
        return out;
    }
};

// ---- Dictionary -----------------------------------------------------------------------------------

TEST_F(SettingsCommands, SaveDictStoresTheTextByteForByteAndAppliesIt) {
    // Leading spaces, a tab, CRLF and both full-width and ASCII commas all have to survive storage
    // unchanged. Three dictionary entries are expected from this text.
    const std::string text = "  星火计划 \t\r\n老李烧烤，机构\n\t王小明,人名  \n";
    // A successful save answers null, not the stored text.
    EXPECT_EQ(ok("save_dict", {{"text", text}}), nullptr);
    EXPECT_EQ(ok("get_dict"), text);
    EXPECT_EQ(read_file(data / "dict.txt"), text);
    // The dictionary file is written readable by the owner only.
    EXPECT_EQ(mode_of(data / "dict.txt"), 0600u);
    EXPECT_EQ(ok("status")["dict_count"], 3);
    // A bare word comes back as Custom, and a word with a kind after the comma as that kind. 王小明
    // is not in the probe text, so only two hits are expected.
    EXPECT_EQ(user_hits("星火计划由老李烧烤承办"),
              (std::vector<std::pair<std::string, std::string>>{{"星火计划", "Custom"}, {"老李烧烤", "Org"}}));

    // Saving an empty text clears the file and also empties the engine's dictionary. Nothing is
    // kept from the earlier save.
    EXPECT_EQ(ok("save_dict", {{"text", ""}}), nullptr);
    EXPECT_EQ(ok("get_dict"), "");
    EXPECT_EQ(read_file(data / "dict.txt"), "");
    EXPECT_TRUE(app.state().engine.lock()->dict.empty());
}

// A regular file in place of the data folder makes the write fail with ENOTDIR. The answer is the
// system's message for that error, yet get_dict and detection already use the new words, so
// applying does not wait for the write.
TEST_F(SettingsCommands, SaveDictThatCannotWriteAnswersTheSystemMessageButTheWordsAreInForce) {
    write_file(data, "a file where the data folder should be");
    EXPECT_EQ(error("save_dict", {{"text", "星火计划"}}), files::system_error_text(ENOTDIR));
    EXPECT_EQ(ok("get_dict"), "星火计划");
    EXPECT_EQ(user_hits("启动星火计划"), (std::vector<std::pair<std::string, std::string>>{{"星火计划", "Custom"}}));
}

// ---- Rules and presets ----------------------------------------------------------------------------

TEST_F(SettingsCommands, TestRuleAnswersAtMostFiftyHitsAndTheFirstGroup) {
    // With 200 sevens, `\d{3}` has 66 non-overlapping matches. Exactly 50 are answered, so the
    // answer is capped at fifty.
    const json fifty = ok("test_rule", {{"pattern", "\\d{3}"}, {"text", std::string(200, '7')}});
    ASSERT_EQ(fifty.size(), 50u);
    for (const auto& hit : fifty) EXPECT_EQ(hit, "777");

    struct Case {
        const char* pattern;
        const char* text;
        json hits;
    };
    // With a capture group, the first group's text is answered, and without one the whole match.
    // In "GH-X" the optional group takes no part, so the whole match "GH-X" is given. In
    // "GH-123456Y" the group matched, so "123456" is given.
    const Case cases[] = {
        {"合同号[:：]\\s*(\\d+)", "合同号：123，合同号:45", {"123", "45"}},
        {"合同号[:：]\\s*\\d+", "合同号：123，合同号:45", {"合同号：123", "合同号:45"}},
        // A group that does not take part gives the whole match.
        {"GH-(\\d{6})?[A-Z]", "GH-X GH-123456Y", {"GH-X", "123456"}},
        {"GH-\\d{6}", "没有编号", json::array()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ok("test_rule", {{"pattern", c.pattern}, {"text", c.text}}), c.hits) << c.pattern;

    // A pattern that does not compile is refused with the syntax-error prefix. `\d*` is refused
    // because it can match empty text, even though it would match "1".
    EXPECT_TRUE(error("test_rule", {{"pattern", "(abc"}, {"text", "abc"}}).starts_with("写法有误："));
    EXPECT_EQ(error("test_rule", {{"pattern", "\\d*"}, {"text", "1"}}), "这条规则能匹配空内容，请写得具体一些");
}

// The answer lists only refused patterns, as [index, message] pairs with zero-based indices. The
// blank pattern at index 2 is refused for matching empty text, and all-valid or empty input
// answers an empty array.
TEST_F(SettingsCommands, CheckRulesAnswersIndexAndMessageOfEachRefusedPattern) {
    const json refused = ok("check_rules", {{"patterns", {"\\d{6}", "(abc", ""}}});
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0][0], 1);
    EXPECT_TRUE(refused[0][1].get<std::string>().starts_with("写法有误："));
    EXPECT_EQ(refused[1], json::array({2, "这条规则能匹配空内容，请写得具体一些"}));
    EXPECT_EQ(ok("check_rules", {{"patterns", {"GH-\\d{6}"}}}), json::array());
    EXPECT_EQ(ok("check_rules", {{"patterns", json::array()}}), json::array());
}

// The answer is a two-element array: the presets first, then the names of the automatic kinds. Two
// calls give equal answers.
TEST_F(SettingsCommands, SchemesAnswerThePresetsAndTheAutomaticKinds) {
    const json first = ok("schemes");
    EXPECT_EQ(ok("schemes"), first);
    ASSERT_EQ(first.size(), 2u);
    const auto presets = schemes::presets();
    ASSERT_EQ(first[0].size(), presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const json& p = first[0][i];
        // The command is called again here because `first` was re-parsed into nlohmann::json,
        // which keeps object keys sorted. The field order of a preset can only be seen on the
        // answer itself.
        const Answer answer = call_command(app, "schemes");
        ASSERT_TRUE(answer);
        std::vector<std::string> keys;
        for (const auto& item : answer->at(0).at(i).items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "desc", "kinds", "style"}));
        EXPECT_EQ(p["id"], presets[i].id);
        EXPECT_EQ(p["kinds"].size(), presets[i].kinds.size());
        EXPECT_EQ(p["kinds"][0], kind_name(presets[i].kinds[0]));
        EXPECT_EQ(p["style"], mask::style_name(presets[i].style));
    }
    EXPECT_EQ(first[0][0]["id"], "general");
    // There are 39 automatic kinds, starting with Person and ending with BizRegNo.
    ASSERT_EQ(first[1].size(), 39u);
    EXPECT_EQ(first[1].front(), "Person");
    EXPECT_EQ(first[1].back(), "BizRegNo");
}

// ---- Settings -------------------------------------------------------------------------------------

json settings_with(std::initializer_list<std::pair<const char*, json>> changes) {
    // Starts from the default Settings record serialised by to_json, then overwrites only the
    // named keys. Every other key keeps its default, so a case changes one thing at a time.
    json s = json::parse(to_json(Settings{}).dump());
    for (const auto& [k, v] : changes) s[k] = v;
    return s;
}

TEST_F(SettingsCommands, SaveSettingsAppliesStoresAndGetSettingsReadsBack) {
    // The first read migrates and writes the defaults.
    const json first = ok("get_settings");
    EXPECT_EQ(first["disabled_kinds"], json::array({"Region"}));
    // The command's answer text equals to_json of the same record, key order included.
    EXPECT_EQ(call_command(app, "get_settings")->dump(), to_json(get_settings(app)).dump());

    const json chosen =
        settings_with({{"disabled_kinds", {"Phone"}},
                       {"whitelist", "王小明"},
                       {"custom_rules", {{{"name", "工号"}, {"pattern", "GH-\\d{6}"}, {"kind", "OtherId"}}}},
                       {"strict", true},
                       {"known_kinds", {"Region"}}});
    // A successful save answers null.
    EXPECT_EQ(ok("save_settings", {{"settings", chosen}}), nullptr);
    EXPECT_EQ(ok("get_settings"), chosen);
    // The stored file is exactly settings_file_text of the record parsed back from `chosen`, so
    // the command and the library write the same bytes.
    EXPECT_EQ(read_file(data / "settings.json"), settings_file_text(*settings_from_json(chosen)));
    EXPECT_EQ(mode_of(data / "settings.json"), 0600u);
    EXPECT_TRUE(app.state().strict_mode.load());

    std::vector<std::string> kinds;
    // Phone is disabled, so the number is not found. 王小明 is whitelisted, so no Person is found.
    // The custom rule finds GH-123456 as OtherId, which leaves that as the only kind.
    for (const auto& s : ok("detect", {{"text", "王小明的手机 13812345678，工号 GH-123456"}}))
        kinds.push_back(s["kind"]);
    EXPECT_EQ(kinds, std::vector<std::string>{"OtherId"});
}

TEST_F(SettingsCommands, SaveSettingsThatCannotWriteAnswersTheSystemMessageButIsInForce) {
    // Same ENOTDIR setup as the dictionary test. The engine's disabled list already shows Phone
    // although nothing could be written.
    write_file(data, "a file where the data folder should be");
    EXPECT_EQ(error("save_settings", {{"settings", settings_with({{"disabled_kinds", {"Phone"}}})}}),
              files::system_error_text(ENOTDIR));
    EXPECT_EQ(app.state().engine.lock()->disabled, std::vector<Kind>{Kind::Phone});
}

// Partial style turns 张三 into 张某 during the commit.
TEST_F(SettingsCommands, StyleChangeRebuildsTheMappingOnlyWhenItChanges) {
    ok("save_settings", {{"settings", settings_with({{"style", "Partial"}})}});
    EXPECT_EQ(ok("commit",
                 {{"text", "张三"}, {"spans", {{{"start", 0}, {"end", 2}, {"kind", "Person"}, {"source", "Rule"}}}}}),
              "张某");
    ok("save_settings", {{"settings", settings_with({{"style", "Partial"}})}});
    // Saving the same style again leaves the session mapping alone, so the partial mask is still
    // looked up.
    EXPECT_TRUE(app.state().session_mapping.lock()->looked_up(Kind::Person, "张三"));
    ok("save_settings", {{"settings", settings_with({{"style", "Placeholder"}})}});
    // Changing to Placeholder rebuilds the mapping, and the partial mask of 张三 is no longer found
    // there.
    EXPECT_FALSE(app.state().session_mapping.lock()->looked_up(Kind::Person, "张三"));
}

// Each case is refused with the argument error for its command and parameter. A missing parameter
// gets its own message. The refused cases are: a record without auto_update, an unknown kind name,
// a null where a bool belongs, an own scheme without a style, and a JSON string instead of an
// object.
TEST_F(SettingsCommands, RecordsThatDoNotReadAreTheArgumentErrorAndChangeNothing) {
    const std::string settings_error = "命令 save_settings 的参数 settings 应是设置记录（含 auto_update 等字段的对象）";
    const std::string scheme_error = "命令 export_scheme 的参数 scheme 应是方案记录（含 name、kinds、style 的对象）";
    json no_auto_update = settings_with({});
    no_auto_update.erase("auto_update");
    struct Case {
        const char* command;
        json args;
        std::string message;
    };
    const Case cases[] = {
        {"save_settings", {{"settings", no_auto_update}}, settings_error},
        {"save_settings", {{"settings", settings_with({{"disabled_kinds", {"Nobody"}}})}}, settings_error},
        {"save_settings", {{"settings", settings_with({{"strict", nullptr}})}}, settings_error},
        {"save_settings",
         {{"settings", settings_with({{"my_schemes", {{{"name", "a"}, {"kinds", json::array()}}}}})}},
         settings_error},
        {"save_settings", {{"settings", "{}"}}, settings_error},
        {"save_settings", json::object(), "命令 save_settings 缺少参数 settings"},
        {"export_scheme", {{"scheme", {{"name", "a"}, {"kinds", json::array()}}}}, scheme_error},
        {"export_scheme", {{"scheme", {{"name", "a"}, {"kinds", {"Person"}}, {"style", "Bold"}}}}, scheme_error},
    };
    for (const Case& c : cases) EXPECT_EQ(error(c.command, c.args), c.message) << c.args.dump();
    // No refused record opens a dialog, writes settings.json or changes the engine. The disabled
    // list is still the migrated default, Region only.
    EXPECT_TRUE(app.dialogs.empty());
    EXPECT_FALSE(fs::exists(data / "settings.json"));
    EXPECT_EQ(app.state().engine.lock()->disabled, std::vector<Kind>{Kind::Region});
}

// ---- Scheme files ---------------------------------------------------------------------------------

TEST_F(SettingsCommands, ExportWritesTheSchemeWithSortedKeysAndImportReadsItBack) {
    // The scheme's keys are given in an order that is not alphabetical, so the file text shows the
    // writer sorting them.
    const json scheme = {{"name", "律所-劳动争议"},
                         {"kinds", {"Person", "Org"}},
                         {"style", "Stars"},
                         {"whitelist", "知页"},
                         {"custom_rules", {{{"name", "工号"}, {"pattern", "GH-\\d{6}"}, {"kind", "OtherId"}}}}};
    const fs::path out = tmp.path() / "律所.qlscheme";
    // Queues the path that the next dialog will return.
    app.answer_next_dialog(out);
    // A successful export answers the path it wrote.
    EXPECT_EQ(ok("export_scheme", {{"scheme", scheme}}), out.string());
    ASSERT_EQ(app.dialogs.size(), 1u);
    EXPECT_EQ(app.dialogs[0].kind, "save");
    EXPECT_EQ(app.dialogs[0].options.title, "导出方案");
    // The suggested file name is the scheme name with the .qlscheme extension added.
    EXPECT_EQ(app.dialogs[0].options.file_name, "律所-劳动争议.qlscheme");
    EXPECT_FALSE(app.dialogs[0].options.folder);
    ASSERT_EQ(app.dialogs[0].options.filters.size(), 1u);
    EXPECT_EQ(app.dialogs[0].options.filters[0].name, "岚雀书卫方案");
    EXPECT_EQ(app.dialogs[0].options.filters[0].extensions, std::vector<std::string>{"qlscheme"});
    // Keys are sorted at every level, indented by two spaces, with no newline at the end. The
    // scheme sits inside a wrapper holding app, type and version.
    EXPECT_EQ(read_file(out), R"({
  "app": "quorl-desensitize",
  "scheme": {
    "custom_rules": [
      {
        "kind": "OtherId",
        "name": "工号",
        "pattern": "GH-\\d{6}"
      }
    ],
    "kinds": [
      "Person",
      "Org"
    ],
    "name": "律所-劳动争议",
    "style": "Stars",
    "whitelist": "知页"
  },
  "type": "scheme",
  "version": 1
})");
    // Exported scheme files are owner-only, like the data files.
    EXPECT_EQ(mode_of(out), 0600u);

    app.answer_next_dialog(out);
    // import_scheme takes no arguments: the file comes from the open dialog, which answers the
    // queued path.
    const Answer back = call_command(app, "import_scheme");
    ASSERT_TRUE(back);
    // The five keys in field order.
    EXPECT_EQ(back->dump(), R"({"name":"律所-劳动争议","kinds":["Person","Org"],"style":"Stars","whitelist":"知页",)"
                            R"("custom_rules":[{"name":"工号","pattern":"GH-\\d{6}","kind":"OtherId"}]})");
    // This is the second dialog recorded, so dialogs[1] is the import's open dialog. Its filter
    // also accepts .json.
    EXPECT_EQ(app.dialogs[1].kind, "open");
    EXPECT_EQ(app.dialogs[1].options.title, "导入方案");
    EXPECT_EQ(app.dialogs[1].options.filters[0].extensions, (std::vector<std::string>{"qlscheme", "json"}));
}

// An empty whitelist and empty rule and kind lists are still written out, as "" and [].
TEST_F(SettingsCommands, ExportedSchemeWithoutRulesStillListsEveryKey) {
    EXPECT_EQ(scheme_file_text(MyScheme{"空", {}, mask::Style::Placeholder, "", {}}), R"({
  "app": "quorl-desensitize",
  "scheme": {
    "custom_rules": [],
    "kinds": [],
    "name": "空",
    "style": "Placeholder",
    "whitelist": ""
  },
  "type": "scheme",
  "version": 1
})");
}

TEST_F(SettingsCommands, CancelledDialogsAnswerNullAndAFailedWriteSaysSo) {
    // With no path queued, the dialog counts as cancelled and the command answers null rather than
    // an error.
    EXPECT_EQ(ok("export_scheme", {{"scheme", {{"name", "a"}, {"kinds", json::array()}, {"style", "Stars"}}}}),
              nullptr);
    EXPECT_EQ(ok("import_scheme"), nullptr);
    // An empty answered path is also treated as cancelled.
    app.answer_next_dialog("");
    EXPECT_EQ(ok("import_scheme"), nullptr);

    // A path in a folder that does not exist makes the write fail. The answer is the save prefix
    // plus the system message for ENOENT.
    app.answer_next_dialog(tmp.path() / "no-such-folder" / "a.qlscheme");
    EXPECT_EQ(error("export_scheme", {{"scheme", {{"name", "a"}, {"kinds", json::array()}, {"style", "Stars"}}}}),
              "保存失败：" + files::system_error_text(ENOENT));
}

// A bare scheme object and a wrapped one are both accepted. Unknown keys are ignored, and missing
// whitelist and custom_rules default to "" and []. The wrapper's app, version and type are not
// checked. A missing style, a scheme that is not an object, a rule without a kind, a duplicated
// key, non-JSON and empty text all get the same refusal.
TEST_F(SettingsCommands, ImportTakesAnyFileWhoseSchemeReadsAndRefusesTheRest) {
    const std::string not_a_scheme = "这不是岚雀书卫的方案文件";
    struct Case {
        const char* what;
        std::string text;
        // Invalid UTF-8 is refused as a read failure, not as "not a scheme".
        std::string answer;  // the scheme as JSON text, or the error message
    };
    const Case cases[] = {
        {"a bare MyScheme", R"({"name":"甲","kinds":["Person"],"style":"Partial","extra":1})",
         R"({"name":"甲","kinds":["Person"],"style":"Partial","whitelist":"","custom_rules":[]})"},
        {"another app, version 2",
         R"({"app":"other","version":2,"type":"x","scheme":{"name":"乙","kinds":[],"style":"Stars"}})",
         R"({"name":"乙","kinds":[],"style":"Stars","whitelist":"","custom_rules":[]})"},
        {"scheme lacks style", R"({"app":"quorl-desensitize","scheme":{"name":"丙","kinds":[]}})", not_a_scheme},
        {"scheme is a string", R"({"scheme":"丁"})", not_a_scheme},
        {"scheme is a number", R"({"scheme":3})", not_a_scheme},
        {"a rule without a kind",
         R"({"name":"戊","kinds":[],"style":"Stars","custom_rules":[{"name":"a","pattern":"b"}]})", not_a_scheme},
        {"a key given twice", R"({"name":"己","name":"庚","kinds":[],"style":"Stars"})", not_a_scheme},
        {"not JSON", "name=甲", not_a_scheme},
        {"empty file", "", not_a_scheme},
        {"not UTF-8", "{\"name\":\"\xff\"}", "读取失败：文件不是 UTF-8 文本"},
    };
    const fs::path file = tmp.path() / "in.qlscheme";
    // Every case rewrites the same file and queues it for the dialog. The answer is compared
    // either as dumped JSON or as error text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.text);
        app.answer_next_dialog(file);
        const Answer a = call_command(app, "import_scheme");
        EXPECT_EQ(a ? a->dump() : page_text(a.error()), c.answer);
    }
    // A queued path that does not exist fails with the read prefix plus the system message for
    // ENOENT.
    app.answer_next_dialog(tmp.path() / "missing.qlscheme");
    EXPECT_EQ(error("import_scheme"), "读取失败：" + files::system_error_text(ENOENT));
    // Nothing is stored by importing.
    EXPECT_FALSE(fs::exists(data / "settings.json"));
}

}  // namespace
}  // namespace quorl::desktop

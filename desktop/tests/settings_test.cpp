// The stored settings: reading settings.json strictly, the one migration, the exact file text,
// keeping an unreadable file, and applying a record to the engine and the session mapping.
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/data_file.h"
#include "app/settings.h"
#include "fake_handle.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeHandle;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The defaults as a new installation writes them.
constexpr std::string_view DEFAULT_FILE = R"({
  "auto_update": true,
  "disabled_kinds": [
    "Region"
  ],
  "scheme": "general",
  "style": "Placeholder",
  "whitelist": "",
  "custom_rules": [],
  "my_schemes": [],
  "strict": false,
  "known_kinds": [
    "Region"
  ],
  "auto_report": true
})";

// The record a first read produces: the default Settings with Region added to both disabled_kinds
// and known_kinds.
Settings migrated_defaults() {
    Settings s;
    s.disabled_kinds = {Kind::Region};
    s.known_kinds = {Kind::Region};
    return s;
}

// `file` and `backup` are the paths where these tests expect the settings file and its first
// backup, inside the data folder under the temporary root.
class SettingsFile : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};
    fs::path file = tmp.path() / "data" / "settings.json";
    fs::path backup = tmp.path() / "data" / "settings.json.bak";
};

// The settings path is data/settings.json under the handle's folder.
TEST_F(SettingsFile, NewInstallationWritesTheDefaultsOnceWithRegionOff) {
    EXPECT_EQ(settings_path(app), file);
    EXPECT_EQ(default_scheme(), "general");

    // With no file present, the read returns the migrated defaults and writes DEFAULT_FILE with
    // owner-only permissions.
    EXPECT_EQ(get_settings(app), migrated_defaults());
    EXPECT_EQ(read_file(file), DEFAULT_FILE);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Region is known now: reading again writes nothing (a compact file stays compact).
    const std::string compact = R"({"auto_update":true,"known_kinds":["Region"]})";
    write_file(file, compact);
    // The compact file has no disabled_kinds key, so it reads as the default empty list. Only
    // known_kinds comes from the file.
    Settings expected;
    expected.known_kinds = {Kind::Region};
    EXPECT_EQ(get_settings(app), expected);
    EXPECT_EQ(read_file(file), compact);
    EXPECT_TRUE(app.notifications.empty());
    EXPECT_FALSE(fs::exists(backup));
}

// When Region is missing from known_kinds, it is appended there and to disabled_kinds (unless
// already disabled), and the file is rewritten. In the third case known ["Person"] becomes
// [Person, Region], while disabled stays [Region, Date] because Region is already in it.
TEST_F(SettingsFile, ReadableFilesAreMigratedOnlyWhenRegionIsNotKnown) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Kind> disabled;
        std::vector<Kind> known;
        bool rewritten;
    };
    const Case cases[] = {
        {"only auto_update", R"({"auto_update": false})", {Kind::Region}, {Kind::Region}, true},
        {"Region known and enabled",
         R"({"auto_update":true,"disabled_kinds":["Phone"],"known_kinds":["Region"]})",
         {Kind::Phone},
         {Kind::Region},
         false},
        {"Region disabled but not known: not doubled",
         R"({"auto_update":true,"disabled_kinds":["Region","Date"],"known_kinds":["Person"]})",
         {Kind::Region, Kind::Date},
         {Kind::Person, Kind::Region},
         true},
        {"unknown keys are ignored",
         R"({"auto_update":true,"theme":"dark","known_kinds":["Region"]})",
         {},
         {Kind::Region},
         false},
        {"white space after the object",
         "{\"auto_update\":true,\"known_kinds\":[\"Region\"]}\n\t ",
         {},
         {Kind::Region},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, c.text);
        const Settings s = get_settings(app);
        EXPECT_EQ(s.disabled_kinds, c.disabled);
        EXPECT_EQ(s.known_kinds, c.known);
        // A file counts as rewritten exactly when its text changed.
        EXPECT_EQ(read_file(file) != c.text, c.rewritten);
        if (c.rewritten) {
            // A rewritten file reads back as the very record that was returned.
            EXPECT_EQ(settings_from_text(read_file(file)), s);
        }
        EXPECT_FALSE(fs::exists(backup));
    }

    // The rewrite of an only-auto_update file carries all ten keys in order, and after them the member
    // this version does not know, as it was.
    write_file(file, R"({"auto_update": false, "theme": "dark"})");
    // Besides auto_update false, the migration adds Region, and the unknown member "theme" has to
    // be kept.
    Settings expected = migrated_defaults();
    expected.auto_update = false;
    EXPECT_EQ(get_settings(app), expected);
    // The expected text is built from DEFAULT_FILE. The first "true" in it is auto_update's value
    // and becomes "false". Inserting at size()-2, just before the closing "\n}", puts the theme
    // member after auto_report.
    std::string text(DEFAULT_FILE);
    text.replace(text.find("true"), 4, "false");
    text.insert(text.size() - 2, ",\n  \"theme\": \"dark\"");
    EXPECT_EQ(read_file(file), text);
}

// Saving keeps what this version does not know (a newer version's members, the user's own), and a
// settings file that is a link to the user's own copy stays a link: the copy is written.
TEST_F(SettingsFile, SavingKeepsUnknownMembersAndWritesThroughALink) {
    // Three cases: a plain file, an absolute link into dotfiles, and a relative link. The relative
    // link is resolved against the data folder, so "../dotfiles/rel.json" lands in the same
    // dotfiles folder.
    const fs::path dotfiles = tmp.path() / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(file.parent_path());
    struct Case {
        const char* what;
        fs::path link_to;  // empty: the file itself
    };
    const Case cases[] = {
        {"a plain file", {}},
        {"an absolute link", dotfiles / "quorl.json"},
        {"a relative link", "../dotfiles/rel.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file or link left by the previous case, so create_symlink can make a new
        // one.
        fs::remove(file);
        const std::string before =
            R"({"auto_update":true,"known_kinds":["Region"],"theme":"dark","sync":{"every":5,"to":["a","b"]}})";
        fs::path holder = file;
        if (!c.link_to.empty()) {
            fs::create_symlink(c.link_to, file);
            // `holder` is where the bytes actually live: the link target when there is a link,
            // otherwise the file itself.
            holder = c.link_to.is_absolute() ? c.link_to : file.parent_path() / c.link_to;
        }
        write_file(holder, before);
        Settings chosen = get_settings(app);
        chosen.strict = true;
        // Saving changes only strict, so any other difference in the file comes from the writer.
        ASSERT_TRUE(store_settings(app, chosen));

        // After the save, a link is still a link and a plain file is still a plain file. The new
        // text is read from the holder.
        EXPECT_EQ(fs::is_symlink(file), !c.link_to.empty());
        const std::string after = read_file(holder);
        EXPECT_EQ(settings_from_text(after), chosen);
        auto value = nlohmann::json::parse(after);
        // Unknown members survive the save, nested values included.
        EXPECT_EQ(value["theme"], "dark");
        EXPECT_EQ(value["sync"], nlohmann::json::parse(R"({"every":5,"to":["a","b"]})"));
        EXPECT_TRUE(value["strict"].get<bool>());
    }
}

// Each text is either unreadable or not a valid record. The read returns the migrated defaults,
// writes DEFAULT_FILE and copies the original to .bak. A second read of the now-valid file adds no
// notification. The backup is removed after each case so the next one again writes .bak rather
// than a numbered backup.
TEST_F(SettingsFile, UnreadableFileIsKeptAsBackupAndTheDefaultsAreWritten) {
    // The rules and schemes are valid, yet the missing auto_update alone makes the whole file
    // unreadable.
    const std::string rules_without_auto_update =
        R"({"custom_rules":[{"name":"工号","pattern":"GH-\\d{6}","kind":"OtherId"}],)"
        R"("my_schemes":[{"name":"律所","kinds":["Person"],"style":"Stars"}],"known_kinds":["Region"]})";
    const std::string cases[] = {
        rules_without_auto_update,
        R"({"auto_update":true,"disabled_kinds":["Nobody"],"known_kinds":["Region"]})",  // unknown kind
        R"({"auto_update":true,"custom_rules":[{"name":"a","pattern":"\\d{6}"}]})",      // rule without kind
        R"({"auto_update":true,"style":"Bold"})",                                        // unknown style
        R"({"auto_update":true,"strict":null})",                                         // null is a wrong type
        R"({"auto_update":true,"my_schemes":[{"name":"x","kinds":[],"style":"Stars","whitelist":3}]})",
        R"({"auto_update":true,"auto_update":false})",    // a key given twice
        R"({"auto_update":true} {})",                     // text after the object
        "{\"auto_update\":true,\"whitelist\":\"\xff\"}",  // not UTF-8
        R"([true])",
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        write_file(file, text);
        app.notifications.clear();
        EXPECT_EQ(get_settings(app), migrated_defaults());
        EXPECT_EQ(read_file(file), DEFAULT_FILE);
        // The user's file is kept byte for byte, and the user is told once.
        EXPECT_EQ(read_file(backup), text);
        ASSERT_EQ(app.notifications.size(), 1u);
        EXPECT_NE(app.notifications[0].second.find("settings.json.bak"), std::string::npos);
        get_settings(app);
        EXPECT_EQ(app.notifications.size(), 1u);
        fs::remove(backup);
    }
}

// A data folder the user never chose is not to be "changed": a folder without write permission is
// named as what it is.
TEST(DataFile, AFolderWithoutWritePermissionIsNamed) {
    TempDir tmp;
    // The temporary root is opened to everyone so that the unprivileged user can reach the folder
    // inside it.
    fs::permissions(tmp.path(), fs::perms::all);
    const fs::path locked = tmp.path() / "app.quorl.desensitize";
    fs::create_directories(locked);
    // The folder is readable and enterable by all but writable by none.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The write runs as an unprivileged user, because a root process can write regardless of
    // permission bits. The message must name the folder and must not suggest choosing another
    // location.
    EXPECT_TRUE(testing::as_unprivileged_user([&] {
        auto written = write_data_file(locked / "settings.json", "{}");
        if (written) return false;
        const std::string message = written.error().message();
        return message.starts_with("没有权限写入应用的数据文件夹（" + locked.string() + "）") &&
               message.find("换一个位置") == std::string::npos;
    }));
    // The failed write leaves no file behind.
    EXPECT_FALSE(fs::exists(locked / "settings.json"));
}

TEST_F(SettingsFile, AnOlderBackupIsNeverReplaced) {
    // The second broken file goes to settings.json.bak2, so the first backup is never overwritten.
    write_file(file, "{broken");
    get_settings(app);
    write_file(file, "{broken again");
    get_settings(app);
    EXPECT_EQ(read_file(backup), "{broken");
    EXPECT_EQ(read_file(tmp.path() / "data" / "settings.json.bak2"), "{broken again");
    EXPECT_EQ(read_file(file), DEFAULT_FILE);
}

// Every field differs from its default, and the whitelist holds CR and LF characters. The file
// keeps field order rather than sorting keys, escapes control characters and reads back equal.
TEST(SettingsJson, FullRecordIsWrittenPrettyInFieldOrderAndReadsBack) {
    Settings s;
    s.auto_update = false;
    s.disabled_kinds = {Kind::Region, Kind::Date};
    s.scheme = "my:律所";
    s.style = mask::Style::Partial;
    s.whitelist = "知页\r\n\n 国务院 ";
    s.custom_rules = {{"工号", "GH-\\d{6}", Kind::OtherId}};
    s.my_schemes = {{"律所", {Kind::Person, Kind::Org}, mask::Style::Stars, "", {{"案号", "\\d+号", Kind::CaseNo}}}};
    s.strict = true;
    s.known_kinds = {Kind::Region};
    s.auto_report = false;
    const std::string text = settings_file_text(s);
    EXPECT_EQ(text, R"({
  "auto_update": false,
  "disabled_kinds": [
    "Region",
    "Date"
  ],
  "scheme": "my:律所",
  "style": "Partial",
  "whitelist": "知页\r\n\n 国务院 ",
  "custom_rules": [
    {
      "name": "工号",
      "pattern": "GH-\\d{6}",
      "kind": "OtherId"
    }
  ],
  "my_schemes": [
    {
      "name": "律所",
      "kinds": [
        "Person",
        "Org"
      ],
      "style": "Stars",
      "whitelist": "",
      "custom_rules": [
        {
          "name": "案号",
          "pattern": "\\d+号",
          "kind": "CaseNo"
        }
      ]
    }
  ],
  "strict": true,
  "known_kinds": [
    "Region"
  ],
  "auto_report": false
})");
    EXPECT_EQ(settings_from_text(text), s);
    // The command reply is the same record without white space.
    EXPECT_EQ(to_json(s).dump(), nlohmann::ordered_json::parse(text).dump());
}

// An own scheme needs name, kinds and style, and every entry in kinds must be a kind name. A rule
// needs name, pattern and kind. Extra keys and empty strings are accepted, and kind names are
// case-sensitive.
TEST(SettingsJson, OwnSchemeAndRuleRequireTheirKeys) {
    using nlohmann::json;
    EXPECT_TRUE(my_scheme_from_json(json::parse(R"({"name":"a","kinds":[],"style":"Stars"})")));
    EXPECT_FALSE(my_scheme_from_json(json::parse(R"({"name":"a","kinds":[]})")));
    EXPECT_FALSE(my_scheme_from_json(json::parse(R"({"kinds":[],"style":"Stars"})")));
    EXPECT_FALSE(my_scheme_from_json(json::parse(R"({"name":"a","kinds":["Person",1],"style":"Stars"})")));
    EXPECT_TRUE(custom_rule_from_json(json::parse(R"({"name":"","pattern":"","kind":"Custom","x":1})")));
    EXPECT_FALSE(custom_rule_from_json(json::parse(R"({"name":"a","kind":"Custom"})")));
    EXPECT_FALSE(custom_rule_from_json(json::parse(R"({"name":"a","pattern":"b","kind":"custom"})")));
}

// `state` is the handle's application state, which apply_settings changes directly.
class ApplySettings : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};
    AppState& state = app.state();
};

// Whitelist lines are trimmed and blank lines are dropped. The rule that does not compile is
// skipped without failing, leaving the other two in order. With Phone disabled, only the two rule
// kinds are detected.
TEST_F(ApplySettings, WhitelistRulesKindsAndStrictReachTheEngine) {
    Settings s;
    s.whitelist = "知页\r\n\r\n  国务院 \r\n";
    s.custom_rules = {
        {"一", "GH-\\d{6}", Kind::OtherId}, {"坏", "(abc", Kind::Custom}, {"三", "HT\\d{4}", Kind::Project}};
    s.disabled_kinds = {Kind::Phone};
    s.strict = true;
    apply_settings(state, s);
    EXPECT_TRUE(state.strict_mode.load());
    auto engine = state.engine.lock();
    EXPECT_EQ(engine->whitelist.words(), (std::vector<std::string>{"知页", "国务院"}));
    EXPECT_EQ(engine->disabled, std::vector<Kind>{Kind::Phone});
    ASSERT_EQ(engine->custom_rules.size(), 2u);
    EXPECT_EQ(engine->custom_rules[0].kind, Kind::OtherId);
    EXPECT_EQ(engine->custom_rules[1].kind, Kind::Project);
    auto spans = engine->detect_with("工号 GH-123456，合同 HT2024，电话 13812345678", true);
    ASSERT_TRUE(spans);
    std::vector<Kind> kinds;
    for (const Span& sp : *spans) kinds.push_back(sp.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::OtherId, Kind::Project}));
}

// Partial style gives 张三 the mask 张某 and records the lookup.
TEST_F(ApplySettings, OnlyAChangedStyleRebuildsTheSessionMapping) {
    Settings s;
    s.style = mask::Style::Partial;
    apply_settings(state, s);
    {
        auto mapping = state.session_mapping.lock();
        EXPECT_EQ(mapping->style, mask::Style::Partial);
        EXPECT_EQ(mapping->placeholder(Kind::Person, "张三"), "张某");
    }
    // The same style again leaves the mapping as it is: the partial mask is still looked up.
    apply_settings(state, s);
    EXPECT_TRUE(state.session_mapping.lock()->looked_up(Kind::Person, "张三"));
    // A new style rebuilds the lookups from the entries, which partial masks are not part of.
    s.style = mask::Style::Placeholder;
    apply_settings(state, s);
    auto mapping = state.session_mapping.lock();
    EXPECT_EQ(mapping->style, mask::Style::Placeholder);
    EXPECT_FALSE(mapping->looked_up(Kind::Person, "张三"));
}

// Returns zero-based (index, message) pairs for refused patterns only. A blank pattern is refused
// as matching empty text, and an empty list gives an empty result.
TEST(CheckRules, RefusedPatternsByPositionBlankOnesIncluded) {
    const auto refused = check_rules({"\\d{6}", "(abc", ""});
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].first, 1u);
    EXPECT_TRUE(refused[0].second.starts_with("写法有误：")) << refused[0].second;
    EXPECT_EQ(refused[1], (std::pair<std::size_t, std::string>{2, "这条规则能匹配空内容，请写得具体一些"}));
    EXPECT_TRUE(check_rules({}).empty());
    EXPECT_TRUE(check_rules({"GH-\\d{6}"}).empty());
}

}  // namespace
}  // namespace quorl::desktop

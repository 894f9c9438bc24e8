// The error-report queue: scrubbing, fingerprints, limits and grouping, the file's strict reading.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quorl/char_text.h"
#include "quorl/engine.h"
#include "quorl/ner.h"
#include "quorl/report.h"
#include "ort_test_support.h"
#include "temp_dir.h"

namespace {

using namespace quorl;
using namespace quorl::report;
namespace fs = std::filesystem;

// Sets an environment variable for the life of the object (unset when `value` is null).
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Scrub, ReplacesHomePathsFileNamesMailAndLongNumbers) {
    EnvVar home("HOME", "/home/alice");
    EnvVar profile("USERPROFILE", nullptr);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"/home/alice/桌面/客户名单.xlsx 打开失败", "~/桌面/[文件].xlsx 打开失败"},
        {"写入 C:\\Users\\Bob\\a.PDF 失败", "写入 ~\\[文件].PDF 失败"},
        // Another user's home directory, any letter case, the user name up to a separator.
        {"读取 /HOME/bob：权限不够", "读取 ~：权限不够"},
        {"/Users/carol/x", "~/[文件夹]"},
        {"联系 zhang.wei+dev@mail.example.com 即可", "联系 [邮箱] 即可"},
        {"身份证 110105194912310021 第 12345 行", "身份证 [身份证] 第 12345 行"},
        {"号码 13800138000，编号 123456", "号码 [手机号]，编号 [编号]"},
        // A quoted file name whole, the extension kept as written.
        {"打开“张伟 劳动合同.Docx”失败", "打开“[文件].Docx”失败"},
        {"a.docx b.md", "[文件].docx [文件].md"},
        {"report.jpeg,report.jpg", "[文件].jpeg,[文件].jpg"},
        {"没有个人信息", "没有个人信息"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub(c.in), c.out) << c.in;
}

// What reports kept before: every value the product's own detection finds goes by its label, user
// folders and file names go as whole path segments, and digits written in groups go too.
TEST(Scrub, LeavesNothingTheProductHides) {
    EnvVar home("HOME", "/home/alice");
    EnvVar profile("USERPROFILE", nullptr);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        // A file name with a blank, in a path or in quotation marks.
        {"打不开 /tmp/导出/张三 合同.docx：权限不够", "打不开 /tmp/[文件夹]/[文件].docx：权限不够"},
        {"写入 \"D:\\客户\\赵六 离婚协议.wps\" 失败", "写入 \"D:\\[文件夹]\\[文件].wps\" 失败"},
        {"保存「王五 体检报告.pdf」失败", "保存「[文件].pdf」失败"},
        {"/home/alice/李四 借条.docx失败", "~/[文件].docx失败"},
        // Other users' folders: removable media and Windows profiles with a blank in the name.
        {"读取 /media/zhaoliu/U盘/a.txt 失败", "读取 ~/[文件夹]/[文件].txt 失败"},
        {"读取 /run/media/zhaoliu/U盘/b.csv 失败", "读取 ~/[文件夹]/[文件].csv 失败"},
        {"C:\\Users\\Zhao Liu\\Desktop\\x.docx", "~\\Desktop\\[文件].docx"},
        // More kinds of file.
        {"a.rtf b.json c.zip d.eml e.wps f.et g.odt h.ofd",
         "[文件].rtf [文件].json [文件].zip [文件].eml [文件].wps "
         "[文件].et [文件].odt [文件].ofd"},
        // Phones and cards written in groups.
        {"电话 138 1234 5678", "电话 [手机号]"},
        {"电话 138-1234-5678", "电话 [手机号]"},
        {"tel +86 138 1234 5678", "tel [手机号]"},
        {"卡 6222 0202 0011 2233 445 无效", "卡 [银行卡] 无效"},
        // Six digits or more in groups that the detection does not take for anything still go.
        {"序列 12 34 56 78，码 1-2-3-4-5-6 止，x 123 45 y", "序列 #，码 # 止，x 123 45 y"},
        // Values the detection finds wherever they stand.
        {"联系人：王秀英，住址：北京市朝阳区建国路88号", "联系人：[人名]，住址：[地址]"},
        {"界面：无法连接 192.168.1.20", "界面：无法连接 [IP]"},
        {"TypeError: x is undefined (main.js:12)", "TypeError: x is undefined (main.js:12)"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub(c.in), c.out) << c.in;
}

// Shapes that error reports carried past the scrub before: every personal value of each message
// must be gone, whatever is put in its place.
TEST(Scrub, EveryShapeOfPersonalDataGoes) {
    EnvVar home("HOME", "/home/alice");
    EnvVar profile("USERPROFILE", nullptr);
    struct Case {
        std::string message;
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        // Phones and cards with other separators between their groups.
        {"手机 138.1234.5678 无法识别", {"1234", "5678"}},
        {"手机 138_1234_5678 无法识别", {"1234", "5678"}},
        {"手机 138/1234/5678 无法识别", {"1234", "5678"}},
        {"手机 138–1234–5678 无法识别", {"1234", "5678"}},
        {"手机 138 - 1234 - 5678 无法识别", {"1234", "5678"}},
        {"手机 138\t1234\t5678 无法识别", {"1234", "5678"}},
        {"手机 138  1234  5678 无法识别", {"1234", "5678"}},
        {"卡号 6222.0202.0011.2233.445 无效", {"0202", "2233"}},
        {"卡号 6222_0202_0011_2233_445 无效", {"0202", "2233"}},
        {"电话一三八一二三四五六七八打不通", {"一三八一二三四五六七八", "二三四五六七八"}},
        {"电话 １３８１２３４５６７８ 打不通", {"１２３４５６７８", "５６７８"}},
        // Names without a cue word.
        {R"(界面：{"name":"王芳","code":3})", {"王芳"}},
        {"请求 /api/find?name=李娜&page=2 失败", {"李娜"}},
        {"打开 张三 简历.docx 失败", {"张三", "简历"}},
        // Extensions the scrub did not know, and folder names.
        {"打不开 王总述职.pages", {"王总述职"}},
        {"读取 客户清单.key 失败", {"客户清单"}},
        {"解压 陈静备份.tar.gz 失败", {"陈静备份"}},
        {"电子书 刘洋自传.epub 打不开", {"刘洋自传"}},
        {"日志 赵敏日常.log 满了", {"赵敏日常"}},
        {"恢复 合同旧版.bak 失败", {"合同旧版"}},
        {"无法写入 /data/客户资料/周杰伦工作室/：权限不够", {"客户资料", "周杰伦工作室"}},
        {"读取 /tmp/导出/孙丽娟：文件或文件夹不存在", {"导出", "孙丽娟"}},
        // Other users' folders.
        {"读取 /media/wangfang/U盘/a.txt 失败", {"wangfang"}},
        {R"(写入 \\fileserver\home\liuyang\x.docx 失败)", {"liuyang", "fileserver"}},
        {R"(读取 C:\Documents and Settings\zhaomin\桌面\a.xlsx 失败)", {"zhaomin"}},
        {R"(读取 D:\案件\孙丽娟\ 失败)", {"孙丽娟", "案件"}},
        {"读取 ~sunli/notes/a.txt 失败", {"sunli", "notes"}},
        // E-mail addresses in other spellings.
        {"联系 zhangwei＠example.com 即可", {"zhangwei"}},
        {"联系 li.na(at)example(dot)com 即可", {"li.na"}},
        // Web addresses and secrets.
        {"请求 https://api.example.com/v1/users?token=abcDEF123456&user=hw 失败", {"abcDEF123456", "user=hw"}},
        {"请求 https://wang:Secr3tPw@example.com/x 失败", {"Secr3tPw", "wang:"}},
        {"回调 https://example.com/cb#access_token=qwertyTOKEN 失败", {"qwertyTOKEN"}},
        {"登录失败 password=Hunter2Pass", {"Hunter2Pass"}},
        {"Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload", {"eyJhbGciOiJIUzI1NiJ9"}},
        {"密码：Zx8kk2q 错误", {"Zx8kk2q"}},
        {R"({"phone":"13912345678","password":"p4ssw0rd!"})", {"13912345678", "p4ssw0rd"}},
    };
    for (const auto& c : cases) {
        const std::string scrubbed = scrub(c.message);
        for (const std::string& value : c.gone)
            EXPECT_EQ(scrubbed.find(value), std::string::npos) << value << " in " << scrubbed;
    }
}

// A few whole results, so that what stays still tells what went wrong.
TEST(Scrub, WhatStaysStillSaysWhatFailed) {
    EnvVar home("HOME", "/home/alice");
    EnvVar profile("USERPROFILE", nullptr);
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"读取 /home/alice/.local/share/app.quorl.desensitize/settings.json 失败",
         "读取 ~/.local/share/app.quorl.desensitize/[文件].json 失败"},
        {"程序出错 engine/src/office/zip.cpp:120：bad", "程序出错 engine/src/office/zip.cpp:120：bad"},
        {"TypeError: x is undefined (main.js:12)", "TypeError: x is undefined (main.js:12)"},
        {"第 3 页渲染失败：内存不足", "第 3 页渲染失败：内存不足"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrub(c.in), c.out) << c.in;
}

// The scrub detects with what the application gives it: the user's words, and the recogniser, which
// finds names that no rule does; uncertain hits go too.
TEST(Scrub, DetectsWithTheUsersWordsAndTheRecogniser) {
    struct Recogniser : ner::Ner {
        Result<std::vector<Span>> detect(const CharText& text) override {
            std::vector<Span> hits;
            if (auto at = text.text.find("阿朵"); at != std::string::npos)
                hits.push_back({text.ch(at), text.ch(at + 6), Kind::Person, Source::Ner});
            if (auto at = text.text.find("赵小芸"); at != std::string::npos && threshold)
                unsure.push_back({text.ch(at), text.ch(at + 9), Kind::Person, Source::Ner});
            return hits;
        }
    };
    change_scrub_engine([](Engine& engine) {
        engine.ner = std::make_unique<Recogniser>();
        engine.dict.add("青山项目", Kind::Custom);
    });
    const std::string scrubbed = scrub("阿朵 和 赵小芸 打开 青山项目 失败");
    change_scrub_engine([](Engine& engine) {
        engine.ner.reset();
        engine.dict.clear();
    });
    for (const char* gone : {"阿朵", "赵小芸", "青山项目"})
        EXPECT_EQ(scrubbed.find(gone), std::string::npos) << gone << " in " << scrubbed;
    EXPECT_NE(scrubbed.find("失败"), std::string::npos) << scrubbed;
}

// Names without a cue word are the recogniser's to find: with the model the product ships, they go.
TEST(Scrub, NamesWithoutACueGoWithTheShippedRecogniser) {
    ASSERT_NO_FATAL_FAILURE(ort_testing::use_test_runtime());
    auto model = ner::Ner::load(QUORL_SHIPPED_NER_MODEL, true);
    ASSERT_TRUE(model) << model.error().full();
    change_scrub_engine([&](Engine& engine) { engine.ner = std::move(*model); });
    const std::string messages[] = {"张伟 打开文件失败", "无法保存 王秀英 的记录", "李建国：连接超时"};
    for (const std::string& message : messages) {
        const std::string scrubbed = scrub(message);
        for (const char* name : {"张伟", "王秀英", "李建国"})
            EXPECT_EQ(scrubbed.find(name), std::string::npos) << name << " in " << scrubbed;
    }
    change_scrub_engine([](Engine& engine) { engine.ner.reset(); });
}

TEST(Scrub, HomeShorterThanFourBytesIsLeftAlone) {
    // Not "~" for a short home: its folders go by name like any others.
    EnvVar home("HOME", "/ab");
    EXPECT_EQ(scrub("/ab/c"), "/[文件夹]/[文件夹]");
    EnvVar none("HOME", nullptr);
    EnvVar profile("USERPROFILE", "/srv/people/dave");
    EXPECT_EQ(scrub("/srv/people/dave/x.txt"), "~/[文件].txt");
}

TEST(Scrub, InvalidUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(scrub(std::string("a\xff") + "b"),
              "a\xEF\xBF\xBD"
              "b");
}

// What an error report could carry after a failed export, as the application writes its messages: the
// engine's own detection must find nothing personal in what is left after scrubbing.
TEST(Scrub, EngineFindsNothingPersonalInAScrubbedErrorText) {
    EnvVar home("HOME", "/home/zhangwei");
    const std::string error_text =
        "导出失败：/home/zhangwei/文档/王秀英-离婚协议.docx 无法写入；"
        "同步到 /home/lifang/备份/李芳身份证110105198001011234.pdf 失败；"
        "请联系 wangxiuying@163.com 或 13912345678；"
        "证件号 11010519491231002X 的记录来自 C:\\Users\\ChenJing\\Desktop\\陈静简历.PDF；"
        "银行卡 6222020200112233445 核对不符";
    const std::string scrubbed = scrub(error_text);
    for (const char* gone : {"zhangwei", "王秀英", "李芳", "lifang", "wangxiuying", "13912345678", "110105194912310",
                             "ChenJing", "陈静", "6222020200112233445", "离婚协议"})
        EXPECT_EQ(scrubbed.find(gone), std::string::npos) << gone << " in " << scrubbed;

    Engine engine = Engine::create();
    // The same detection finds the personal data in the text before scrubbing.
    auto before = engine.detect_with(error_text, true);
    ASSERT_TRUE(before);
    std::set<Kind> found;
    for (const Span& s : *before) found.insert(s.kind);
    for (Kind k : {Kind::Person, Kind::Phone, Kind::IdNumber, Kind::Email, Kind::BankCard})
        EXPECT_TRUE(found.count(k)) << kind_name(k);

    auto spans = engine.detect_with(scrubbed, true);
    ASSERT_TRUE(spans) << spans.error().full();
    const CharText text(scrubbed);
    for (const Span& s : *spans) {
        const bool personal = s.kind == Kind::Person || s.kind == Kind::Phone || s.kind == Kind::IdNumber ||
                              s.kind == Kind::Email || s.kind == Kind::BankCard || s.kind == Kind::Landline;
        EXPECT_FALSE(personal) << kind_name(s.kind) << " " << text.slice(s.start, s.end) << " in " << scrubbed;
    }
}

TEST(Fingerprint, GroupsMessagesThatDifferInNumbersQuotesAndSpaces) {
    EXPECT_EQ(fingerprint("auto", "读取失败：“报告.docx” 第 12 页"),
              fingerprint("auto", "读取失败：“合同.docx” 第 3 页"));
    EXPECT_EQ(fingerprint("auto", "打不开 (x) 和 「y」"), fingerprint("auto", "打不开(zz)和「w」"));
    EXPECT_NE(fingerprint("auto", "读取失败"), fingerprint("crash", "读取失败"));
    EXPECT_NE(fingerprint("auto", "读取失败"), fingerprint("auto", "写入失败"));
    // Only the first 120 characters that are not white space count.
    const std::string long_a = repeat("错", 120);
    EXPECT_EQ(fingerprint("auto", long_a + "甲"), fingerprint("auto", long_a + "乙"));
    EXPECT_NE(fingerprint("auto", repeat("错", 119) + "甲"), fingerprint("auto", repeat("错", 119) + "乙"));
}

TEST(Fingerprint, IsFnv1aOfKindAndNormalisedText) {
    // FNV-1a 64 of the bytes "auto" alone: what an empty normalised message gives.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : std::string("auto")) h = (h ^ b) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    EXPECT_EQ(fingerprint("auto", ""), std::string("auto:") + hex);
    EXPECT_EQ(fingerprint("auto", " “引号里”  "), std::string("auto:") + hex);
    // The known value of FNV-1a 64 over "a" (kind "a", empty message).
    EXPECT_EQ(fingerprint("a", ""), "a:af63dc4c8601ec8c");
}

TEST(ErrorQueue, RepeatsCountUnderOneEntryAndKeepTheFirstMessage) {
    test_files::TempDir dir("quorl-report");
    ErrorQueue q(dir.path() / "logs" / "pending-errors.json");
    q.record("auto", "读取失败：“报告.docx” 第 12 页");
    q.record("auto", "读取失败：“合同.docx” 第 3 页");
    q.record("crash", "程序出错 a.cpp:1：坏了");
    auto items = q.pending();
    ASSERT_EQ(items.size(), 2u);
    // Ascending fingerprint order: "auto:…" before "crash:…".
    EXPECT_EQ(items[0].kind, "auto");
    EXPECT_EQ(items[0].count, 2);
    EXPECT_EQ(items[0].message, "读取失败：“[文件].docx” 第 12 页");
    EXPECT_EQ(items[0].fingerprint, fingerprint("auto", items[0].message));
    EXPECT_EQ(items[1].kind, "crash");
    EXPECT_EQ(items[1].count, 1);

    // The file: compact, members in order, UTF-8 unescaped, owner-only.
    const std::string text = read_file(q.path());
    EXPECT_TRUE(text.starts_with("{\"auto:")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\":{\"fingerprint\""), text.find('{', 1) - 2) << text;
    EXPECT_NE(text.find("{\"fingerprint\":\"" + items[0].fingerprint + "\",\"kind\":\"auto\",\"message\":\"读取失败"),
              std::string::npos);
    EXPECT_NE(text.find("\"count\":2}"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(q.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ErrorQueue, MessagesAreScrubbedThenCutAndBlankOnesAreNotRecorded) {
    test_files::TempDir dir("quorl-report");
    ErrorQueue q(dir.path() / "pending-errors.json");
    q.record("auto", " \n\t\u3000");
    EXPECT_FALSE(fs::exists(q.path()));
    q.record("auto", repeat("错", 400));
    auto items = q.pending();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].message, repeat("错", 300));
    q.clear();
    EXPECT_FALSE(fs::exists(q.path()));
    // Scrubbed before the cut: the e-mail address shrinks, so more of the message fits.
    q.record("auto", "a@b.cn " + repeat("x", 400));
    EXPECT_EQ(q.pending().at(0).message, "[邮箱] " + repeat("x", 295));
}

TEST(ErrorQueue, FiftyEntriesAtMostWhileRepeatsStillCount) {
    test_files::TempDir dir("quorl-report");
    ErrorQueue q(dir.path() / "pending-errors.json");
    // Letters, not digits: digit runs would all fingerprint alike.
    auto name = [](int i) { return std::string("错误") + char('a' + i / 26) + char('a' + i % 26); };
    for (int i = 0; i < 50; ++i) q.record("auto", name(i));
    ASSERT_EQ(q.pending().size(), 50u);
    const std::string before = read_file(q.path());
    q.record("auto", "再来一个新错误");
    EXPECT_EQ(read_file(q.path()), before);
    q.record("auto", name(7));
    auto items = q.pending();
    ASSERT_EQ(items.size(), 50u);
    int raised = 0;
    for (const auto& e : items) raised += e.count == 2;
    EXPECT_EQ(raised, 1);
}

TEST(ErrorQueue, UnreadableFilesCountAsEmptyAndAreReplaced) {
    const std::string ok = R"({"auto:1":{"fingerprint":"auto:1","kind":"auto","message":"m","count":3}})";
    struct Case {
        std::string text;
        std::size_t entries;
    };
    const Case cases[] = {
        {ok, 1},
        {" {\n \"auto:1\" : {\"count\":3, \"fingerprint\":\"auto:1\",\"kind\":\"auto\",\"message\":\"m\",\"x\":1}}\n",
         1},
        {R"({"auto:1":{"fingerprint":"auto:1","kind":"auto","message":"m"}})", 0},                      // no count
        {R"({"auto:1":{"fingerprint":"auto:1","kind":"auto","message":"m","count":"3"}})", 0},          // wrong type
        {R"({"auto:1":{"fingerprint":"auto:1","kind":"auto","message":"m","count":3,"count":4}})", 0},  // twice
        {R"({"auto:1":{"fingerprint":"auto:1","kind":"auto","message":"m","count":3.5}})", 0},
        {ok.substr(0, ok.size() - 3), 0},  // truncated
        {ok + "x", 0},
        {"[]", 0},
        {"", 0},
        // A fingerprint twice at the top level keeps the later entry.
        {R"({"k":{"fingerprint":"k","kind":"auto","message":"one","count":1},"k":{"fingerprint":"k","kind":"auto","message":"two","count":5}})",
         1},
    };
    test_files::TempDir dir("quorl-report");
    for (const auto& c : cases) {
        ErrorQueue q(dir.path() / "pending-errors.json");
        { std::ofstream(q.path(), std::ios::binary | std::ios::trunc) << c.text; }
        EXPECT_EQ(q.load().size(), c.entries) << c.text;
    }
    auto later = parse_queue(cases[10].text);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->at("k").message, "two");

    // The next recording over a truncated file holds only the new entry.
    ErrorQueue q(dir.path() / "pending-errors.json");
    { std::ofstream(q.path(), std::ios::binary | std::ios::trunc) << ok.substr(0, 20); }
    q.record("auto", "新的");
    auto items = q.pending();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].message, "新的");
}

TEST(ErrorQueue, ForgetKeepsWhatWasRecordedDuringAnUpload) {
    test_files::TempDir dir("quorl-report");
    ErrorQueue q(dir.path() / "pending-errors.json");
    q.record("auto", "甲错误");
    q.record("auto", "乙错误");
    const auto sent = q.pending();
    q.record("auto", "甲错误");  // while the upload was under way
    q.record("auto", "丙错误");
    q.forget(sent);
    auto left = q.pending();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& e : left) {
        EXPECT_EQ(e.count, 1) << e.message;
        EXPECT_TRUE(e.message == "甲错误" || e.message == "丙错误") << e.message;
    }
    q.forget(left);
    EXPECT_FALSE(fs::exists(q.path()));
}

TEST(SystemInfo, FillsItsPlacesAndLeavesMissingOnesEmpty) {
    EXPECT_EQ(system_info_from("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n",
                               " 6.1.0-18-amd64\n", "GNOME", "电脑版"),
              "Debian GNU/Linux 12 (bookworm) 12｜内核 6.1.0-18-amd64｜桌面 GNOME｜电脑版");
    EXPECT_EQ(system_info_from("", "", "", "电脑版"), " ｜内核 ｜桌面 ｜电脑版");
    // Only a line that begins with the key and an equals sign counts; the first such line wins.
    EXPECT_EQ(system_info_from("XPRETTY_NAME=a\nPRETTY_NAME=b\nPRETTY_NAME=c\n", "", "", "x"), "b ｜内核 ｜桌面 ｜x");
    EXPECT_TRUE(system_info("电脑版").ends_with("｜电脑版"));
}

}  // namespace

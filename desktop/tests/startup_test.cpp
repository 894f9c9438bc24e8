// Start-up: directories and folder choices, environment defaults, the pending file, and the set-up
// hook run against a handle without a window.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/paths.h"
#include "app/startup.h"
#include "app/state.h"
#include "fake_handle.h"
#include "quorl/files.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FakeHandle;
using testing::TempDir;

// Makes missing parent folders first, then a one-byte file, so a path at any depth can be made to
// exist.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Sets or unsets an environment variable for one test and puts the old value back.
class EnvVar {
public:
    // The old value is read before anything changes. A null value unsets the variable, and the
    // destructor puts back the exact earlier state: unset stays unset, and "" returns as "".
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // The name is kept as a pointer, not a copy, so it must outlive the EnvVar; every use here
    // passes a literal.
    const char* name_;
    std::optional<std::string> old_;
};

// An XDG folder counts only when it is absolute. A relative, empty or null one falls back to
// <home>/.local/share, and with no home either there is no folder; the log folder passes that
// nullopt along.
TEST(UserDataDir, XdgWhenAbsoluteElseHome) {
    EXPECT_EQ(user_data_dir("/xdg/data", "/home/u"), fs::path("/xdg/data"));
    EXPECT_EQ(user_data_dir("relative/data", "/home/u"), fs::path("/home/u/.local/share"));
    EXPECT_EQ(user_data_dir("", "/home/u"), fs::path("/home/u/.local/share"));
    EXPECT_EQ(user_data_dir(nullptr, "/home/u"), fs::path("/home/u/.local/share"));
    EXPECT_EQ(user_data_dir(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(app_data_dir_from(fs::path("/d")), fs::path("/d/app.quorl.desensitize"));
    EXPECT_EQ(app_log_dir_from(fs::path("/d")), fs::path("/d/app.quorl.desensitize/logs"));
    EXPECT_EQ(app_log_dir_from(std::nullopt), std::nullopt);
}

// The executable's folder is taken as <prefix>/bin. <prefix>/lib/quorl-desensitize is preferred,
// bin/resources comes next, and with neither the result is nullopt.
TEST(ResourceDir, InstalledLayoutThenBuildTree) {
    TempDir tmp;
    const fs::path root = tmp.path();
    // Neither layout.
    EXPECT_EQ(resource_dir_for(root / "bin" / "quorl"), std::nullopt);
    // A build tree: resources beside the executable.
    fs::create_directories(root / "bin" / "resources");
    EXPECT_EQ(resource_dir_for(root / "bin" / "quorl"), root / "bin" / "resources");
    // An installed package wins: <prefix>/lib/quorl-desensitize beside <prefix>/bin.
    fs::create_directories(root / "lib" / "quorl-desensitize");
    EXPECT_EQ(resource_dir_for(root / "bin" / "quorl"), root / "lib" / "quorl-desensitize");
}

// The search order follows from the results: Frameworks beside the resource folder, then its lib,
// then the folder itself, then the development folder. The last result is compared after
// lexically_normal, so a path built through "Resources/.." also matches.
TEST(PdfiumDir, FirstFolderHoldingTheLibraryWins) {
    TempDir tmp;
    const fs::path res = tmp.path() / "Resources";
    fs::create_directories(res);
    EXPECT_EQ(choose_pdfium_dir(std::nullopt), dev_pdfium_dir());
    EXPECT_EQ(choose_pdfium_dir(res), dev_pdfium_dir());
    touch(res / "libpdfium.so");
    EXPECT_EQ(choose_pdfium_dir(res), res);
    touch(res / "lib" / "libpdfium.so");
    EXPECT_EQ(choose_pdfium_dir(res), res / "lib");
    touch(tmp.path() / "Frameworks" / "libpdfium.so");
    EXPECT_EQ(choose_pdfium_dir(res).lexically_normal(), tmp.path() / "Frameworks");
}

// A folder counts only when it holds the model file itself: model.int8.onnx for NER, and
// ppocr/rec_logits.onnx for OCR.
TEST(ModelDirs, ResourceFolderOnlyWhenTheModelIsThere) {
    TempDir tmp;
    const fs::path res = tmp.path();
    EXPECT_EQ(choose_ner_dir(res), dev_ner_dir());
    EXPECT_EQ(choose_ocr_dir(res), dev_ocr_dir());
    fs::create_directories(res / "models" / "ppocr");  // folders alone are not enough
    EXPECT_EQ(choose_ner_dir(res), dev_ner_dir());
    EXPECT_EQ(choose_ocr_dir(res), dev_ocr_dir());
    touch(res / "models" / "model.int8.onnx");
    touch(res / "models" / "ppocr" / "rec_logits.onnx");
    EXPECT_EQ(choose_ner_dir(res), res / "models");
    EXPECT_EQ(choose_ocr_dir(res), res / "models" / "ppocr");
    EXPECT_EQ(choose_ner_dir(std::nullopt), dev_ner_dir());
}

// ORT_DYLIB_PATH becomes <resources>/lib/libonnxruntime.so only when the variable is unset, a
// resource folder is given and the file exists. A value already set is left alone.
TEST(OnnxRuntimePath, SetOnlyWhenUnsetAndTheLibraryExists) {
    TempDir tmp;
    const fs::path lib = tmp.path() / "lib" / "libonnxruntime.so";
    {
        EnvVar ort("ORT_DYLIB_PATH", nullptr);
        point_onnxruntime_at(tmp.path());
        EXPECT_EQ(std::getenv("ORT_DYLIB_PATH"), nullptr) << "no library in the resource directory";
        touch(lib);
        point_onnxruntime_at(std::nullopt);
        EXPECT_EQ(std::getenv("ORT_DYLIB_PATH"), nullptr) << "no resource directory";
        point_onnxruntime_at(tmp.path());
        ASSERT_NE(std::getenv("ORT_DYLIB_PATH"), nullptr);
        EXPECT_EQ(fs::path(std::getenv("ORT_DYLIB_PATH")), lib);
    }
    {
        EnvVar ort("ORT_DYLIB_PATH", "/opt/ort/libonnxruntime.so");
        point_onnxruntime_at(tmp.path());
        EXPECT_STREQ(std::getenv("ORT_DYLIB_PATH"), "/opt/ort/libonnxruntime.so");
    }
}

TEST(DmabufRenderer, DefaultsToOffButKeepsAnyValueSet) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Only an unset variable becomes "1". Any value already there, even "0" or "", is kept.
    const Case cases[] = {{nullptr, "1"}, {"0", "0"}, {"1", "1"}, {"", ""}};
    for (const auto& c : cases) {
        EnvVar v("WEBKIT_DISABLE_DMABUF_RENDERER", c.before);
        default_dmabuf_renderer_off();
        ASSERT_NE(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
        EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), c.after) << (c.before ? c.before : "(unset)");
    }
}

TEST(PendingFile, FirstArgumentNamingAnExistingRegularFile) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "文件夹";
    const fs::path a = tmp.path() / "合同.docx";
    const fs::path b = tmp.path() / "b.txt";
    const fs::path link = tmp.path() / "link.pdf";
    const fs::path dir_link = tmp.path() / "dir-link";
    fs::create_directories(dir);
    touch(a);
    touch(b);
    fs::create_symlink(a, link);
    fs::create_directory_symlink(dir, dir_link);
    const std::string missing = (tmp.path() / "missing.docx").string();

    struct Case {
        std::vector<std::string> args;
        std::optional<fs::path> pending;
        const char* what;
    };
    // args[0] is the program name and is never taken. The first later argument that is an existing
    // regular file wins, symbolic links followed, so a link to a file counts while folders, folder
    // links, missing names, "" and flags are skipped.
    const Case cases[] = {
        {{"quorl"}, std::nullopt, "no arguments"},
        {{a.string()}, std::nullopt, "the program name is not an argument"},
        {{"quorl", a.string(), b.string()}, a, "two files: the first"},
        {{"quorl", dir.string(), b.string()}, b, "a folder is skipped"},
        {{"quorl", missing, "", dir_link.string(), link.string()},
         link,
         "missing, empty and folder link skipped; file link taken"},
        {{"quorl", "--flag", dir.string()}, std::nullopt, "nothing names a file"},
    };
    for (const auto& c : cases) EXPECT_EQ(find_pending_file(c.args), c.pending) << c.what;

    // Another start hands over its folder: its relative names are taken from there, not from here.
    const std::vector<std::string> relative{"quorl", "合同.docx"};
    // The second argument is the folder that relative names are resolved against. Absolute names
    // ignore it, as the last check shows.
    EXPECT_EQ(find_pending_file(relative, tmp.path()), a);
    EXPECT_EQ(find_pending_file(relative, dir), std::nullopt);
    EXPECT_EQ(find_pending_file(std::vector<std::string>{"quorl", b.string()}, dir), b);
}

TEST(InstanceName, OnePerDataFolder) {
    TempDir tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home / ".local" / "share");
    const std::string h = home.string();
    // The default data folder, however it is written, is the application's own name.
    EXPECT_EQ(instance_name(home / ".local" / "share", h.c_str()), "app.quorl.desensitize");
    EXPECT_EQ(instance_name(home / ".local" / "share" / "", h.c_str()), "app.quorl.desensitize");
    EXPECT_EQ(instance_name(std::nullopt, h.c_str()), "app.quorl.desensitize");
    // Other folders get names of their own, the same on every start, valid on the bus.
    const std::string a = instance_name(tmp.path() / "a", h.c_str());
    const std::string b = instance_name(tmp.path() / "b", h.c_str());
    EXPECT_NE(a, b);
    EXPECT_EQ(a, instance_name(tmp.path() / "a", h.c_str()));
    // Any other folder gets the prefix "d" plus 16 characters drawn from lowercase letters, digits
    // and dots, the same for the same folder and different between folders.
    EXPECT_TRUE(a.starts_with("app.quorl.desensitize.d")) << a;
    EXPECT_EQ(a.size(), std::string("app.quorl.desensitize.d").size() + 16);
    EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.", 0), std::string::npos) << a;
    // Without a home, the path is not recognised as the default folder and gets a name of its own.
    EXPECT_NE(instance_name(home / ".local" / "share", nullptr), "app.quorl.desensitize");
}

TEST(SetupApp, AppliesDictionaryPendingFileAndGoesOnAfterShortcutFailures) {
    TempDir tmp;
    const fs::path file = tmp.path() / "报告.docx";
    touch(file);
    fs::create_directories(tmp.path() / "data");
    // Five lines give three entries: the blank and white-space-only lines are dropped, and
    // "星河计划,Project" counts as one.
    std::ofstream(tmp.path() / "data" / "dict.txt") << "岚雀科技\n\n   \n星河计划,Project\n王小明\n";

    // nothing.pdf does not exist, so the pending file falls to the next argument. Both shortcuts
    // are set to be refused.
    FakeHandle app(tmp.path(), {"quorl", (tmp.path() / "nothing.pdf").string(), file.string()});
    app.refused_shortcuts = {"Ctrl+Alt+M", "Ctrl+Alt+R"};
    ::testing::internal::CaptureStderr();
    setup_app(app);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(*app.state().pending_file.lock(), file);
    EXPECT_EQ(status(app.state())["dict_count"], 3);
    EXPECT_EQ(app.state().engine.lock()->dict.size(), 3u);
    EXPECT_EQ(status(app.state())["shortcuts"], nlohmann::json({"Ctrl+Alt+M", "Ctrl+Alt+R"}));
    // The page learns that neither works from this window.
    EXPECT_EQ(status(app.state())["shortcuts_unbound"], nlohmann::json({"Ctrl+Alt+M", "Ctrl+Alt+R"}));
    // Both registrations are still attempted, in order, after the first one fails. Two failure
    // lines are logged after the start line, and the logs folder is created.
    EXPECT_EQ(app.shortcut_attempts, (std::vector<std::string>{"Ctrl+Alt+M", "Ctrl+Alt+R"}));
    EXPECT_EQ(log.find(start_line()), 0u) << log;
    std::size_t failures = 0;
    for (std::size_t at = log.find("快捷键注册失败: "); at != std::string::npos;
         at = log.find("快捷键注册失败: ", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << log;
    EXPECT_TRUE(fs::is_directory(tmp.path() / "data" / "logs"));
}

// Without dict.txt there is no text, the count is zero and no file is pending.
TEST(SetupApp, MissingDictionaryLeavesTheTextEmpty) {
    TempDir tmp;
    FakeHandle app(tmp.path());
    ::testing::internal::CaptureStderr();
    setup_app(app);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.state().dict_text.lock()->empty());
    EXPECT_EQ(status(app.state())["dict_count"], 0);
    EXPECT_FALSE(app.state().pending_file.lock()->has_value());
}

// A dictionary that cannot be read is never applied in part, and never written over by the next save:
// it is kept beside, and the user is told.
TEST(SetupApp, AnUnreadableDictionaryIsKeptAsideAndReported) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    // The folder case gives an empty reason, which find always matches at position 0, so only the
    // first two cases check the logged reason.
    const Case cases[] = {
        {"saved in a legacy Chinese encoding", [](const fs::path& p) { std::ofstream(p) << "\xd5\xc5\xc8\xfd\n"; },
         "文件不是 UTF-8 文本"},
        {"larger than the cap",
         [](const fs::path& p) {
             std::ofstream(p) << "甲";
             // One byte past kMaxTextFile is the smallest size that goes over the cap.
             fs::resize_file(p, files::kMaxTextFile + 1);  // sparse: its size costs no disk
         },
         "超过"},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "内"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path data = tmp.path() / "data";
        fs::create_directories(data);
        c.make(data / "dict.txt");
        FakeHandle app(tmp.path());
        ::testing::internal::CaptureStderr();
        setup_app(app);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // In every case dict.txt is moved aside to dict.txt.bak, the folder included, and nothing
        // from it reaches the dictionary text.
        EXPECT_FALSE(fs::exists(data / "dict.txt"));
        EXPECT_TRUE(fs::exists(data / "dict.txt.bak"));
        EXPECT_TRUE(app.state().dict_text.lock()->empty());
        ASSERT_EQ(app.notifications.size(), 1u);
        EXPECT_EQ(app.notifications[0].second, "词典文件读不出来，已另存为 dict.txt.bak，现在词典是空的");
        EXPECT_NE(log.find("已另存为 dict.txt.bak"), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
}

// The defaults disable Region. In this file Region is listed in known_kinds and stays enabled, so
// only Phone ends up disabled.
TEST(SetupApp, StoredSettingsAreAppliedAndADamagedFileIsKeptAndReported) {
    TempDir tmp;
    const fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    std::ofstream(data / "settings.json")
        << R"({"auto_update":true,"disabled_kinds":["Phone"],"whitelist":"王小明","strict":true,"known_kinds":["Region"]})";
    {
        FakeHandle app(tmp.path());
        ::testing::internal::CaptureStderr();
        setup_app(app);
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(app.state().strict_mode.load());
        auto engine = app.state().engine.lock();
        EXPECT_EQ(engine->disabled, std::vector<Kind>{Kind::Phone});
        EXPECT_EQ(engine->whitelist.words(), std::vector<std::string>{"王小明"});
        EXPECT_TRUE(app.notifications.empty());
    }

    // A hand edit with one typing error: the application still starts, on the defaults, and says why.
    const std::string damaged = R"({"auto_update":true,"whitelist":"王小明",})";
    std::ofstream(data / "settings.json", std::ios::trunc) << damaged;
    FakeHandle app(tmp.path());
    ::testing::internal::CaptureStderr();
    setup_app(app);
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::ifstream kept(data / "settings.json.bak");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), damaged);
    ASSERT_EQ(app.notifications.size(), 1u);
    EXPECT_EQ(app.notifications[0].second, "设置文件读不出来，已另存为 settings.json.bak，现在使用默认设置");
    EXPECT_NE(log.find("已另存为 settings.json.bak"), std::string::npos) << log;
    EXPECT_EQ(app.state().engine.lock()->disabled, std::vector<Kind>{Kind::Region});
    EXPECT_FALSE(app.state().strict_mode.load());
}

}  // namespace
}  // namespace quorl::desktop

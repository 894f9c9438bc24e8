// The browser-test harness as a browser sees it: the real program started on a free port, spoken to
// over HTTP with libsoup's client.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How long a condition may take: generous, since the suite runs beside other builds on the same cores.
constexpr unsigned DEADLINE_MS = 120000;

// Polls until test() holds or the deadline passes; answers whether it held.
template <class Test>
bool eventually(Test test) {
    // The end point is fixed once on the monotonic clock, and test runs before each 20 ms sleep. A
    // condition that already holds returns at once, and one that never holds fails about two
    // minutes later.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
    while (!test()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Any field can stay empty. A status of 0 means no HTTP answer came back at all, because request
// returns this default Reply when the transport fails.
struct Reply {
    unsigned status = 0;
    std::string body;
    std::string content_type;
    std::string csp;
};

// All state is static, so every test talks to one harness process and one temporary folder. Tests
// therefore see what earlier tests left behind, such as mapping entries, logged dialogs and the
// clipboard.
class Harness : public ::testing::Test {
protected:
    // -1 means there is no child to signal or reap. QuitEndsTheProcess sets it back to -1 once it
    // has reaped the child.
    static inline pid_t pid = -1;
    static inline std::string base;  // "http://127.0.0.1:PORT"
    static inline fs::path root;
    static inline SoupSession* session = nullptr;

    static void SetUpTestSuite() {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's
        // writable buffer.
        std::string pattern = (fs::temp_directory_path() / "quorl-harness-test-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(root / "data");
        // The pipe carries the child's standard output back to this process, where the harness
        // prints its address.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid = fork();
        // In the child, stdout becomes the pipe's write end and both original ends are closed.
        // Port 0 lets the harness choose a free port. If exec fails, _exit(127) leaves without
        // running the forked test process's exit handlers.
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string data = (root / "data").string();
            execl(QUORL_HARNESS, QUORL_HARNESS, "--port", "0", "--data", data.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must close its copy of the write end. Otherwise read would never see end of
        // file if the child died without printing.
        close(out[1]);
        // The first line is the page's address.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // Reads stop at the first newline, at end of file, or when a single wait for data passes
        // the deadline.
        while (line.find('\n') == std::string::npos && poll(&p, 1, DEADLINE_MS) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        ASSERT_TRUE(line.starts_with("http://127.0.0.1:")) << "harness printed: " << line;
        base = line.substr(0, line.find('/', 7));
        // libsoup takes the timeout in seconds, so 120000 ms gives 120.
        session = soup_session_new_with_options("timeout", DEADLINE_MS / 1000u, nullptr);
    }

    // The child gets SIGTERM and is then reaped, so it outlives neither the suite nor a zombie.
    // The error_code form of remove_all keeps a cleanup failure from throwing.
    static void TearDownTestSuite() {
        if (session) g_object_unref(session);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The body goes out as application/json only when it is non-empty, so GET requests carry none.
    // On a transport failure the test gets a non-fatal failure and a Reply with status 0. The
    // header strings are copied before the message is released.
    static Reply request(const char* method, const std::string& path, const std::string& body = "") {
        Reply r;
        SoupMessage* msg = soup_message_new(method, (base + path).c_str());
        if (!body.empty()) {
            GBytes* bytes = g_bytes_new(body.data(), body.size());
            soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
            g_bytes_unref(bytes);
        }
        GError* error = nullptr;
        GBytes* answer = soup_session_send_and_read(session, msg, nullptr, &error);
        if (!answer) {
            ADD_FAILURE() << method << " " << path << ": " << error->message;
            g_error_free(error);
            g_object_unref(msg);
            return r;
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
        // An empty answer can give a null data pointer with size 0. The fallback keeps assign from
        // reading through null.
        r.body.assign(data ? data : "", size);
        r.status = soup_message_get_status(msg);
        SoupMessageHeaders* h = soup_message_get_response_headers(msg);
        if (const char* t = soup_message_headers_get_one(h, "Content-Type")) r.content_type = t;
        if (const char* c = soup_message_headers_get_one(h, "Content-Security-Policy")) r.csp = c;
        g_bytes_unref(answer);
        g_object_unref(msg);
        return r;
    }

    // On a non-200 status this returns null JSON instead of parsing the error body. The caller's
    // comparison then fails, and the parser does not throw on text that is not JSON.
    static json post(const std::string& path, const json& body) {
        const Reply r = request("POST", path, body.dump());
        EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
        return r.status == 200 ? json::parse(r.body) : json();
    }
    static json get(const std::string& path) {
        const Reply r = request("GET", path);
        EXPECT_EQ(r.status, 200u) << path << ": " << r.body;
        return r.status == 200 ? json::parse(r.body) : json();
    }
    static json invoke(const std::string& cmd, const json& args) {
        return post("/__quorl/invoke", {{"cmd", cmd}, {"args", args}});
    }
};

TEST_F(Harness, ServesThePageWithTheBridgeFirst) {
    const Reply page = request("GET", "/");
    ASSERT_EQ(page.status, 200u);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    const auto bridge = page.body.find("<script src=\"/__quorl/bridge.js\"></script>");
    ASSERT_NE(bridge, std::string::npos) << page.body.substr(0, 400);
    EXPECT_LT(page.body.find("<head"), bridge);
    // The first "<script" being the bridge tag means no page script appears before it.
    EXPECT_EQ(page.body.find("<script"), bridge) << "a page script runs before the bridge";
    EXPECT_NE(page.csp.find("default-src 'self'"), std::string::npos) << page.csp;
    EXPECT_NE(page.csp.find("connect-src 'self'"), std::string::npos) << page.csp;

    const Reply script = request("GET", "/__quorl/bridge.js");
    ASSERT_EQ(script.status, 200u);
    for (const char* part : {"messageHandlers", "/__quorl/message", "EventSource", "__quorl_emit", "writeText"})
        EXPECT_NE(script.body.find(part), std::string::npos) << part;

    EXPECT_EQ(request("GET", "/index.html").body, page.body);
    EXPECT_EQ(request("GET", "/nothing-here.js").status, 404u);
    EXPECT_EQ(request("POST", "/__quorl/nothing", "{}").status, 404u);
}

TEST_F(Harness, CommandsAnswerAsThroughTheWindowsBridge) {
    // Span offsets count characters, not UTF-8 bytes. 张三 is 0–2, and the 11 digits after the 7
    // characters of 张三的手机号是 are 7–18.
    const json spans = json::array({{{"start", 0}, {"end", 2}, {"kind", "Person"}, {"source", "Rule"}},
                                    {{"start", 7}, {"end", 18}, {"kind", "Phone"}, {"source", "Rule"}}});
    const json committed = invoke("commit", {{"text", "张三的手机号是13812345678。"}, {"spans", spans}});
    EXPECT_EQ(committed, json({{"ok", "[人名1]的手机号是[手机号1]。"}}));

    // The bridge's own message form reaches the same table.
    EXPECT_EQ(post("/__quorl/message", {{"op", "invoke"}, {"cmd", "mapping"}, {"args", json::object()}}),
              json::parse(R"({"ok":[["[人名1]","张三"],["[手机号1]","13812345678"]]})"));
    EXPECT_EQ(post("/__quorl/message", {{"op", "invoke"}, {"cmd", "Detect"}, {"args", {{"text", "x"}}}}),
              json({{"err", "没有这个命令：Detect"}}));
    EXPECT_EQ(invoke("preview", {{"text", "张三"}}), json({{"err", "命令 preview 缺少参数 spans"}}));
    EXPECT_EQ(invoke("get_dict", nullptr), json({{"ok", ""}}));
    // The two entries come from the commit at the top of this test.
    EXPECT_EQ(invoke("status", nullptr)["ok"]["mapping_count"], 2);

    const json hits = invoke("detect", {{"text", "电话13812345678"}})["ok"];
    ASSERT_TRUE(hits.is_array());
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0]["text"], "13812345678");
}

TEST_F(Harness, BadlyTypedMessagesAreAnsweredWithAnErrorAndTheHarnessLives) {
    const json unreadable = {{"err", "无法读取的调用"}};
    // Each case gives op, cmd or text the wrong JSON type, or leaves out the text a clipboard
    // write needs.
    const json cases[] = {
        {{"op", 5}},
        {{"op", "invoke"}, {"name", 7}},
        {{"op", "invoke"}, {"cmd", 7}},
        {{"op", "invoke"}, {"cmd", json::array({"status"})}},
        {{"op", json::object()}, {"cmd", "status"}},
        {{"op", "clipboard-write"}, {"text", 1}},
        {{"op", "clipboard-write"}},
    };
    for (const json& bad : cases) EXPECT_EQ(post("/__quorl/message", bad), unreadable) << bad.dump();
    EXPECT_EQ(post("/__quorl/invoke", {{"cmd", 7}}), unreadable);
    // The test endpoints take a field of the wrong type as absent instead of failing.
    EXPECT_EQ(post("/__quorl/emit", {{"event", 5}}), json({{"ok", nullptr}}));
    // This endpoint answers a wrongly typed key with a bare 400, not with an "err" object.
    EXPECT_EQ(request("POST", "/__quorl/shortcut", R"({"key":5})").status, 400u);
    // Still serving.
    EXPECT_TRUE(invoke("status", json::object()).contains("ok"));
}

TEST_F(Harness, ScriptedDialogsServeTheMappingFileCommands) {
    invoke("commit", {{"text", "李四"},
                      {"spans", json::array({{{"start", 0}, {"end", 2}, {"kind", "Person"}, {"source", "Rule"}}})}});
    const fs::path file = root / "导出.qlmap";
    // The dialog answer is queued before the command that opens the dialog. A save dialog takes
    // "path"; an open dialog takes "paths".
    post("/__quorl/dialog", {{"path", file.string()}});
    EXPECT_EQ(invoke("export_mapping", nullptr), json({{"ok", file.string()}}));
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Nothing queued: the dialog is cancelled.
    EXPECT_EQ(invoke("import_mapping", nullptr), json({{"ok", nullptr}}));
    post("/__quorl/dialog", {{"paths", json::array({file.string()})}});
    EXPECT_EQ(invoke("reset_session", nullptr), json({{"ok", nullptr}}));
    // The file holds the session as it was, with at least 李四 from this test, so the reset session
    // imports one or more entries.
    EXPECT_GE(invoke("import_mapping", nullptr)["ok"].get<int>(), 1);

    const json dialogs = get("/__quorl/dialogs");
    ASSERT_GE(dialogs.size(), 3u);
    // The log keeps growing across the suite. The last three entries are the export's save dialog,
    // the cancelled import's open dialog and the final import's open dialog, so the save is third
    // from the end.
    const json& save = dialogs[dialogs.size() - 3];
    EXPECT_EQ(save["kind"], "save");
    EXPECT_EQ(save["title"], "保存映射表（包含原文，请妥善保管）");
    EXPECT_TRUE(save["file_name"].get<std::string>().starts_with("映射表-"));
    EXPECT_EQ(dialogs.back()["kind"], "open");
    EXPECT_EQ(dialogs.back()["filters"][0]["extensions"], json({"qlmap", "json"}));
}

TEST_F(Harness, ClipboardWritesFromThePageAreVisible) {
    EXPECT_EQ(post("/__quorl/message", {{"op", "clipboard-write"}, {"text", "[人名1]你好"}}), json({{"ok", nullptr}}));
    EXPECT_EQ(get("/__quorl/clipboard"), json({{"text", "[人名1]你好"}}));
}

TEST_F(Harness, EventsReachTheEventStream) {
    SoupMessage* msg = soup_message_new("GET", (base + "/__quorl/events").c_str());
    GError* error = nullptr;
    // soup_session_send returns once the headers arrive and leaves the event body open as a
    // stream.
    GInputStream* stream = soup_session_send(session, msg, nullptr, &error);
    ASSERT_NE(stream, nullptr) << error->message;
    EXPECT_EQ(soup_message_get_status(msg), 200u);
    // The test waits until the harness counts this subscriber before emitting, so the event cannot
    // go out before anyone listens.
    EXPECT_TRUE(eventually([] { return get("/__quorl/listeners")["count"] != 0; }));
    EXPECT_EQ(get("/__quorl/listeners")["count"], 1);

    post("/__quorl/emit", {{"event", "drag-drop"}, {"payload", {{"paths", json::array({"/tmp/合同.docx"})}}}});
    std::string seen;
    // One event can arrive in several reads. Reading continues until a "data: " line and the blank
    // line that ends it, "\n\n", have both come in.
    while (seen.find("data: ") == std::string::npos || seen.find("\n\n", seen.find("data: ")) == std::string::npos) {
        char buffer[512];
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
        ASSERT_GT(n, 0) << (error ? error->message : "stream ended");
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    // The offset of 6 skips the text "data: ".
    const auto at = seen.find("data: ") + 6;
    EXPECT_EQ(json::parse(seen.substr(at, seen.find("\n\n", at) - at)),
              json({{"event", "drag-drop"}, {"payload", {{"paths", json::array({"/tmp/合同.docx"})}}}}));
    g_input_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
    g_object_unref(msg);
}

// Last (tests run in the order written): the harness ends on request.
TEST_F(Harness, QuitEndsTheProcess) {
    EXPECT_EQ(post("/__quorl/quit", json::object()), json({{"ok", nullptr}}));
    int status = -1;
    // The child is reaped without blocking. Setting pid to -1 keeps TearDownTestSuite from
    // signalling or waiting on a process that is already gone. The result of eventually is ignored
    // because the ASSERT on pid checks it.
    eventually([&] {
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        pid = -1;
        return true;
    });
    ASSERT_EQ(pid, -1) << "still running";
    // The check requires a normal exit with status 0, not an end by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace

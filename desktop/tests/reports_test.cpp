// The log, the panic and crash hooks, the report client against a loopback stand-in for the service,
// the queue upload and its timer, and the five log and report commands through the command table.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/applog.h"
#include "app/errq.h"
#include "app/models.h"
#include "app/opener.h"
#include "app/panic_hook.h"
#include "app/reports.h"
#include "app/settings.h"
#include "app/err.h"
#include "fake_handle.h"
#include "loopback_server.h"

namespace quorl::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::FakeHandle;
using testing::LoopbackServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Sets or clears one environment variable for the life of the object and puts the earlier value
// back when it goes. If there was no earlier value, the variable is unset again. Scoped blocks in
// the tests rely on this to switch the service base, HOME or PATH.
class EnvVar {
public:
    // A nullopt value unsets the variable, so a test can check the behaviour when the variable is
    // absent.
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Restores in the destructor, so an assertion that leaves the test early still leaves the
    // process environment as it was.
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Kept as a raw pointer and read again in the destructor, so the name passed in must outlive
    // the object. Every caller here passes a string literal.
    const char* name_;
    // Empty when the variable was unset at construction; this decides between setenv and unsetenv
    // on the way out.
    std::optional<std::string> old_;
};

// Joins n copies of s, so n = 0 gives an empty string. The tests use it to build messages longer
// than the 300 and 3000 character cuts.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// ---- The log file --------------------------------------------------------------------------------

TEST(AppLog, TimeStampsAreChinaTime) {
    // Each case pairs seconds since the epoch with the stamp expected eight hours ahead of UTC.
    struct Case {
        std::int64_t seconds;
        const char* stamp;
    };
    // Negative seconds clamp to zero, so -5 gives the same stamp as 0. The later cases cross a day
    // boundary, a leap day and a century year that is not a leap year.
    const Case cases[] = {
        {0, "1970-01-01 08:00:00"},          {-5, "1970-01-01 08:00:00"},  // before the epoch counts as 0
        {1798734605, "2027-01-01 00:30:05"},                               // 2026-12-31 16:30:05 UTC
        {951868799, "2000-03-01 07:59:59"},                                // 2000-02-29 23:59:59 UTC, a leap day
        {4107513600, "2100-03-01 00:00:00"},  // 2100-02-28 16:00:00 UTC: 2100 is not a leap year
    };
    // Streams the seconds on failure, so a mismatch names the case that broke.
    for (const auto& c : cases) EXPECT_EQ(applog::timestamp(c.seconds), c.stamp) << c.seconds;
}

// Each stamp is 19 characters and is followed by one space before the text. Every size check below
// counts that prefix.
TEST(AppLog, LinesAreOneLineEachAndTheFileRotatesPast512KiB) {
    TempDir tmp;
    const fs::path file = tmp.path() / "quorl.log";
    const fs::path old = tmp.path() / "quorl.log.1";
    applog::append_line(file, "a\nb\rc", 0);
    // The line feed becomes a space, so one call writes one line. The carriage return is left as
    // it is.
    EXPECT_EQ(read_file(file), "1970-01-01 08:00:00 a b\rc\n");

    // Exactly 512 KiB stays and is appended to; one byte more moves aside first, replacing quorl.log.1.
    write_file(old, "older");
    // Fills the file to exactly the rotation limit, so the next append tests the boundary.
    write_file(file, std::string(applog::ROTATE_BYTES, 'x'));
    applog::append_line(file, "next", 0);
    // 19-character stamp + 1 space + "next" (4) + newline (1) = 25 bytes. A file at exactly the
    // limit is appended to, not rotated.
    EXPECT_EQ(fs::file_size(file), applog::ROTATE_BYTES + 25);
    // No rotation happened, so the older backup is untouched.
    EXPECT_EQ(read_file(old), "older");
    // The file is now 25 bytes over the limit, so this append first moves it to quorl.log.1,
    // replacing "older", and then starts a new file.
    applog::append_line(file, "new", 0);
    EXPECT_EQ(read_file(file), "1970-01-01 08:00:00 new\n");
    // The backup holds exactly the rotated file: the limit plus the 25-byte line.
    EXPECT_EQ(fs::file_size(old), applog::ROTATE_BYTES + 25);

    // A folder that does not exist: nothing written, nothing thrown.
    applog::append_line(tmp.path() / "missing" / "quorl.log", "x", 0);
    // Appending does not create missing parent folders, and it fails without throwing.
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
}

// Each case gives file contents, how many lines to take, and the text expected back, with lines
// joined by single line feeds.
TEST(AppLog, TailGivesTheLastLinesWithoutTheirEnds) {
    TempDir tmp;
    const fs::path file = tmp.path() / "quorl.log";
    struct Case {
        std::string text;
        std::size_t n;
        std::string tail;
    };
    // The CRLF case shows carriage returns are stripped. The "a\n\nb\n" case with n = 2 shows an
    // empty line counts as a line. Invalid UTF-8 yields an empty tail instead of an error.
    const Case cases[] = {
        {"a\nb\nc\n", 40, "a\nb\nc"},
        {"a\r\nb\r\nc", 40, "a\nb\nc"},
        {"a\nb\nc\nd\n", 2, "c\nd"},
        {"a\n\nb\n", 2, "\nb"},
        {"", 40, ""},
        {"a\xff\nb\n", 40, ""},  // not UTF-8
    };
    for (const auto& c : cases) {
        write_file(file, c.text);
        EXPECT_EQ(applog::tail_of(file, c.n), c.tail) << c.text;
    }
    // A missing file also gives an empty tail.
    EXPECT_EQ(applog::tail_of(tmp.path() / "none.log", 40), "");
}

// Works into a caller's fixed buffer, so the signal handler can log without touching the heap.
TEST(AppLog, SignalLineIsWrittenWithoutAllocating) {
    char line[128];
    // The return value is the number of bytes written, so the line is read back with that length.
    const std::size_t n = applog::format_signal_line(SIGSEGV, 0, line, sizeof line);
    EXPECT_EQ(std::string(line, n), "1970-01-01 08:00:00 程序出错 信号 11（SIGSEGV）\n");
    // A short buffer is filled, never overrun.
    EXPECT_EQ(applog::format_signal_line(SIGSEGV, 0, line, 10), 10u);
}

// ---- Panic hooks ---------------------------------------------------------------------------------

// The log path and the queue are set once per process, by whichever test (or start-up) came first;
// their folder may have gone with that test's temporary folder, so make sure it is there.
void ensure_log_folders() {
    // Errors go into ec and are ignored, so a folder that cannot be created does not throw out of
    // a fixture.
    std::error_code ec;
    if (auto p = applog::path()) fs::create_directories(p->parent_path(), ec);
    if (ErrorQueue* q = errq()) fs::create_directories(q->path().parent_path(), ec);
}

// Sets a recording hook for the test and puts the one in place back afterwards.
class Hooks : public ::testing::Test {
protected:
    // Order matters: the queue and log are set up first, then the hook already in place is taken.
    // The recorder replaces it, so it sees every panic reported during the test.
    void SetUp() override {
        // The queue's own hook goes in once per process, here, so that each test builds its chain.
        init_error_queue(app);
        applog::init(app);
        ensure_log_folders();
        saved_ = take_panic_hook();
        set_panic_hook([this](const PanicInfo& info) { seen.push_back(info); });
    }
    // Reinstalls the saved hook, so the process-wide hook chain does not carry this test's
    // recorder, or its captured this, into later tests.
    void TearDown() override { set_panic_hook(saved_); }

    std::vector<PanicInfo> seen;
    TempDir tmp;
    FakeHandle app{tmp.path()};

private:
    // The hook that was in place before SetUp; TearDown puts it back.
    PanicHook saved_;
};

// The chain built here runs record_crash first and then the hook it replaced. That replaced hook
// ends in the recorder, so one panic is queued, logged and recorded once each.
TEST_F(Hooks, APanicIsQueuedThenLoggedThenHandedOn) {
    applog::init(app);
    ASSERT_TRUE(applog::path());
    ASSERT_NE(errq(), nullptr);
    // The queue is process-wide, so entries left by earlier tests are cleared before counting.
    errq()->clear();
    // The hooks in start-up's order over whatever is in place now: the recorder stays last.
    PanicHook logged = take_panic_hook();
    set_panic_hook([logged](const PanicInfo& info) {
        record_crash(info);
        logged(info);
    });

    unsigned line = 0;
    try {
        // Plus one because the throw sits on the next line, and the panic captures its own line
        // there.
        line = std::source_location::current().line() + 1;
        throw Panic("索引越界：/home/someone/x.docx", std::source_location::current());
    } catch (...) {
        report_panic(panic_info(std::current_exception()));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, line);
    const std::string expected =
        "程序出错 " + seen[0].file + ":" + std::to_string(line) + "：索引越界：/home/someone/x.docx";
    // The log line has the form "file:line：message" after the timestamp. Only the end is compared,
    // since the stamp changes.
    EXPECT_TRUE(applog::tail(1).ends_with(" " + expected)) << applog::tail(1);
    const auto queued = errq()->pending();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, "crash");
    // The queue stores the scrubbed form of the logged text, not the raw one.
    EXPECT_EQ(queued[0].message, report::scrub(expected));
    // The absolute path in the message is replaced by a home-relative placeholder that keeps the
    // extension.
    EXPECT_NE(queued[0].message.find("~/[文件].docx"), std::string::npos);
    errq()->clear();
}

// run_command turns an exception thrown by a command into an error answer and reports it once
// through the panic hook.
TEST_F(Hooks, AnExceptionEscapingACommandIsLoggedWithoutLocation) {
    applog::init(app);
    const Command bad{
        "bad", {}, Runs::AtOnce, [](AppHandle&, const Args&) -> Answer { throw std::runtime_error("意外"); }};
    const Answer a = run_command(app, bad, json::object());
    ASSERT_FALSE(a);
    EXPECT_EQ(page_text(a.error()), "程序出错：意外");
    ASSERT_EQ(seen.size(), 1u);
    // An escaped exception has no source location, so the log line has nothing between "程序出错 " and
    // the full-width colon.
    EXPECT_TRUE(applog::tail(1).ends_with(" 程序出错 ：意外")) << applog::tail(1);
    // A payload that is not text: the location and the colon, nothing after.
    try {
        // An int payload has no text, so the line ends at the colon.
        throw 42;
    } catch (...) {
        report_panic(panic_info(std::current_exception()));
    }
    EXPECT_TRUE(applog::tail(1).ends_with(" 程序出错 ：")) << applog::tail(1);

    // Running out of memory is told plainly, in the user's words, and is not a crash to report.
    const Command hungry{"hungry", {}, Runs::AtOnce, [](AppHandle&, const Args&) -> Answer { throw std::bad_alloc(); }};
    const std::size_t reports = seen.size();
    const Answer starved = run_command(app, hungry, json::object());
    ASSERT_FALSE(starved);
    EXPECT_EQ(page_text(starved.error()), OUT_OF_MEMORY);
    EXPECT_EQ(seen.size(), reports);
}

// The handlers are installed inside each death statement, so only the child process that is
// expected to die has them.
TEST(CrashHandlersDeathTest, EscapedExceptionsAndFatalSignalsLeaveTheirLine) {
    // The threadsafe style re-runs the test binary for each death statement, so the threads a
    // death test spawns do not interfere with the rest of the suite.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exception escaping a thread ends the process. Its message must appear in the dying
    // process's stderr.
    EXPECT_DEATH(
        {
            applog::install_crash_handlers();
            std::thread([] { throw std::runtime_error("线程里逃出来的"); }).join();
        },
        "线程里逃出来的");
    // A raised SIGSEGV must leave the signal line, with number and name, in stderr.
    EXPECT_DEATH(
        {
            applog::install_crash_handlers();
            std::raise(SIGSEGV);
        },
        "程序出错 信号 11（SIGSEGV）");
}

// ---- The report client ---------------------------------------------------------------------------

TEST(PayJson, AnswersTheReplyOrOneOfThreeMessages) {
    // Each case sets the server's next reply and checks either the JSON passed back or the message
    // that replaces it.
    LoopbackServer server;
    struct Case {
        int status;
        std::string body;
        // Holds the reply's JSON dumped back for a success, or the error message for a failure.
        std::string answer;  // the JSON answered, or the message
        bool ok;
    };
    // A 500 with a string "error" member passes that text on. A 400 whose error is missing or not
    // a string gives the busy message. An HTML, empty or oversized body gives the unreadable
    // message. Two MiB of leading spaces is enough to pass the reply cap.
    const Case cases[] = {
        {200, R"({"id":7,"no":"R-7"})", R"({"id":7,"no":"R-7"})", true},
        {201, "[1,2]", "[1,2]", true},
        {500, R"({"error":"今天的报告太多了"})", "今天的报告太多了", false},
        {503, "<html>busy</html>", std::string(UNREADABLE_MESSAGE), false},
        {400, R"({"message":"x"})", std::string(BUSY_MESSAGE), false},
        {400, R"({"error":3})", std::string(BUSY_MESSAGE), false},
        {200, "", std::string(UNREADABLE_MESSAGE), false},
        {200, std::string(2 << 20, ' ') + "{}", std::string(UNREADABLE_MESSAGE), false},  // over the reply cap
    };
    for (const auto& c : cases) {
        server.reply_with({c.status, c.body});
        auto r = pay_json({server.base() + "/api/x", R"({"a":"甲"})"});
        // Only the first 40 characters of the body are streamed, to keep the failure output short.
        ASSERT_EQ(r.has_value(), c.ok) << c.body.substr(0, 40);
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer);
    }
    // Checks the first request: a POST with a JSON content type whose body is sent byte for byte.
    const auto reqs = server.requests();
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, "/api/x");
    EXPECT_EQ(reqs[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(reqs[0].body, R"({"a":"甲"})");

    // Nobody listening; plain HTTP to another host and other schemes are never tried.
    const std::size_t before = server.requests().size();
    // A closed loopback port, plain HTTP to a host that is not loopback, and non-HTTP schemes all
    // fail with the one network message.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()) + "/api/x",
                                   std::string("http://example.com/api/x"), std::string("file:///etc/passwd"),
                                   std::string("ftp://127.0.0.1/x")}) {
        auto r = pay_json({url, "{}"});
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error().message(), NET_MESSAGE) << url;
    }
    // None of the refused URLs reached the server, so they are rejected before any connection is
    // made.
    EXPECT_EQ(server.requests().size(), before);
}

TEST(PayJson, BaseComesFromTheEnvironmentUnchanged) {
    {
        EnvVar env("QUORL_PAY_URL", std::nullopt);
        // With the variable unset, the built-in HTTPS base is used.
        EXPECT_EQ(pay_base(), DEFAULT_PAY_BASE);
        EXPECT_TRUE(pay_base().starts_with("https://"));
    }
    EnvVar env("QUORL_PAY_URL", "http://127.0.0.1:9/pay/");
    // The value is taken verbatim: a trailing slash is kept, so joining a path gives a double
    // slash.
    EXPECT_EQ(pay_base() + "/api/errors", "http://127.0.0.1:9/pay//api/errors");
}

// A handle that counts how often its data folder is asked for: every read of the settings asks.
class CountingHandle : public FakeHandle {
public:
    using FakeHandle::FakeHandle;
    // Counts every call, including those made while reading settings. The timer test uses this
    // count to see how many upload rounds have checked the auto-report switch.
    std::optional<fs::path> app_data_dir() const override {
        ++data_dir_asked;
        return FakeHandle::app_data_dir();
    }
    // Atomic because the timer thread bumps it while the test thread reads it.
    mutable std::atomic<std::size_t> data_dir_asked{0};
};

// Members are built in declaration order: the server exists before base reads server.base(), and
// tmp exists before app and queue use its path.
class Upload : public ::testing::Test {
protected:
    TempDir tmp;
    CountingHandle app{tmp.path()};
    LoopbackServer server;
    EnvVar base{"QUORL_PAY_URL", server.base() + "/pay"};
    // A private queue file under the temporary data folder, separate from the process-wide errq().
    report::ErrorQueue queue{tmp.path() / "data" / "logs" / "pending-errors.json"};

    // Reads the stored settings, flips only the auto-report flag and stores them again, so other
    // settings keep their values.
    void auto_report(bool on) {
        Settings s = get_settings(app);
        s.auto_report = on;
        ASSERT_TRUE(store_settings(app, s));
    }
    // Records four entries; the last two are identical and merge into one. That is why uploads
    // below see three items.
    void record_three() {
        queue.record("auto", "识别模型加载失败：/home/u/模型.onnx 读不出来");
        queue.record("auto", "PDF 组件加载失败：找不到 libpdfium.so");
        queue.record("crash", "程序出错 a.cpp:3：坏了");
        queue.record("crash", "程序出错 a.cpp:3：坏了");
    }
};

// One successful upload sends every pending item in one request and then deletes the queue file.
TEST_F(Upload, SuccessSendsEveryEntryAndEmptiesTheQueue) {
    auto_report(true);
    record_three();
    const auto items = queue.pending();
    flush_queue(app, queue);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto req = server.requests()[0];
    EXPECT_EQ(req.path, "/pay/api/errors");
    const json body = json::parse(req.body);
    EXPECT_EQ(body["platform"], "linux-deb");
    EXPECT_EQ(body["os"], "linux");
    EXPECT_EQ(body["arch"], "x86_64");
    EXPECT_EQ(body["version"], std::string(VERSION));
    // The machine identifier is 32 characters long and is checked equal to machine_id, so every
    // report carries the same value.
    EXPECT_EQ(body["machine"].get<std::string>().size(), 32u);
    EXPECT_EQ(body["machine"], machine_id(app));  // the same identifier every time
    EXPECT_TRUE(body["system"].get<std::string>().ends_with("｜电脑版"));
    // Four records become three items, and each item's fingerprint and count match the queue's
    // own.
    ASSERT_EQ(body["items"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(body["items"][i]["fingerprint"], items[i].fingerprint);
        EXPECT_EQ(body["items"][i]["count"], items[i].count);
    }
    // Members in ascending order of their names, in the body and in each item.
    EXPECT_TRUE(req.body.starts_with(R"({"arch":"x86_64","items":[{"count":)")) << req.body.substr(0, 80);
    // The uploaded message is the scrubbed form: the model path under home becomes a home-relative
    // placeholder.
    EXPECT_NE(req.body.find(R"(,"kind":"auto","message":"识别模型加载失败：~/[文件].onnx 读不出来"})"),
              std::string::npos)
        << req.body;
    // Success removes the queue file outright.
    EXPECT_FALSE(fs::exists(queue.path()));
}

// A failed upload must leave the queue file byte for byte as it was.
TEST_F(Upload, FailuresKeepTheQueueAndAutoReportOffSendsNothing) {
    auto_report(true);
    record_three();
    const std::string before = read_file(queue.path());
    // A 500 and an unreadable 200 each reach the server but leave the queue as it was, hence two
    // requests.
    for (const auto& reply : {LoopbackServer::Reply{500, R"({"error":"x"})"}, LoopbackServer::Reply{200, "<html>"}}) {
        server.reply_with(reply);
        flush_queue(app, queue);
        EXPECT_EQ(read_file(queue.path()), before);
    }
    EXPECT_EQ(server.requests().size(), 2u);
    {
        // A closed port fails before any request, so the count stays at two.
        EnvVar nobody("QUORL_PAY_URL", "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()));
        flush_queue(app, queue);
        EXPECT_EQ(read_file(queue.path()), before);
    }

    // With auto-report off, no request is made and the queue is kept.
    auto_report(false);
    server.reply_with({});
    flush_queue(app, queue);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(read_file(queue.path()), before);

    // An empty queue costs no request, whatever the setting.
    auto_report(true);
    // An emptied queue makes no request even with auto-report on.
    queue.clear();
    flush_queue(app, queue);
    EXPECT_EQ(server.requests().size(), 2u);
}

// This uses the process-wide queue, which flush_timer works on, not the fixture's private queue.
TEST_F(Upload, TimerUploadsOnlyWhileAutoReportIsOnAndStopsWhenAsked) {
    using namespace std::chrono_literals;
    init_error_queue(app);
    ensure_log_folders();
    ASSERT_NE(errq(), nullptr);
    errq()->clear();
    errq()->record("auto", "定时上传的错误");

    // Starts with auto-report off, to show the timer keeps reading the setting without sending
    // anything.
    auto_report(false);
    {
        // Each round with something queued reads the setting: three rounds have found it off.
        const std::size_t before = app.data_dir_asked;
        // Short waits keep the rounds to milliseconds, so three rounds finish within the
        // eventually window.
        std::jthread timer([this](std::stop_token stop) { flush_timer(app, stop, 1ms, 5ms); });
        EXPECT_TRUE(testing::eventually([&] { return app.data_dir_asked >= before + 3; }));
    }  // stopped and joined
    // Off for every round, so nothing was sent and the one entry is still queued.
    EXPECT_EQ(server.requests().size(), 0u);
    EXPECT_EQ(errq()->pending().size(), 1u);

    auto_report(true);
    {
        std::jthread timer([this](std::stop_token stop) { flush_timer(app, stop, 1ms, 5ms); });
        // wait_for blocks until one request arrives, so the first round with auto-report on
        // uploaded.
        EXPECT_EQ(server.wait_for(1), 1u);
    }
    // The successful upload emptied the process-wide queue.
    EXPECT_TRUE(errq()->pending().empty());

    // The real timer's first wait is 20 seconds; a stop ends it at once.
    const auto start = std::chrono::steady_clock::now();
    {
        // The jthread is destroyed as soon as it starts, so stop is requested during the first
        // wait.
        std::jthread timer([this](std::stop_token stop) { report_flush_task(app, stop); });
    }
    // Well under the first wait shows the wait ends on stop instead of running out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Still one request: the stopped real timer sent nothing.
    EXPECT_EQ(server.requests().size(), 1u);
}

// ---- The five commands ---------------------------------------------------------------------------

// A stand-in for xdg-open on PATH that writes its arguments to a file.
class Commands : public Upload {
protected:
    // The file the fake opener appends its arguments to.
    fs::path opened = tmp.path() / "opened.txt";
    // Puts the temporary bin folder first, so the fake xdg-open is found before the system one.
    EnvVar path_var{"PATH", (tmp.path() / "bin").string() + ":" + std::getenv("PATH")};
    EnvVar opener_log{"OPENER_LOG", opened.string()};

    void SetUp() override {
        // The script writes each argument on its own line, appending, so several launches can be
        // read in order.
        write_file(tmp.path() / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$OPENER_LOG\"\n");
        // owner_all includes the execute bit, which the launch needs.
        fs::permissions(tmp.path() / "bin" / "xdg-open", fs::perms::owner_all);
        applog::init(app);
        init_error_queue(app);
        ensure_log_folders();
        ASSERT_TRUE(applog::path());
        ASSERT_NE(errq(), nullptr);
        errq()->clear();
    }
    // What the stand-in opener was started with (it runs on its own; wait for it).
    // It writes one line per start; a line is whole once it ends.
    std::string wait_opened() {
        // The opener runs as its own process; waiting for a trailing newline avoids reading a
        // half-written line.
        testing::eventually([&] { return fs::exists(opened) && read_file(opened).ends_with('\n'); });
        // Gives an empty string if the opener never wrote, so the comparison fails instead of
        // throwing.
        return fs::exists(opened) ? read_file(opened) : "";
    }
    // Expects success and returns the answer re-parsed as plain JSON. A failure is reported with
    // its page text and returns a null JSON.
    json ok(std::string_view name, const json& args = json::object()) {
        const Answer a = call_command(app, name, args);
        EXPECT_TRUE(a.has_value()) << name << ": " << (a ? "" : page_text(a.error()));
        return a ? json::parse(a->dump()) : json();
    }
    // Expects failure and returns the user-facing text of the error.
    std::string error(std::string_view name, const json& args = json::object()) {
        const Answer a = call_command(app, name, args);
        EXPECT_FALSE(a.has_value()) << name;
        return a ? "" : page_text(a.error());
    }
};

TEST_F(Commands, LogClientErrorLogsTheScrubbedStartAndQueuesTheWhole) {
    // HOME is set so the scrubber can recognise the home folder in the message.
    EnvVar home("HOME", "/home/alice");
    // 500 repeated characters take the message well past the 300-character cut.
    const std::string message = "TypeError: 读 /home/alice/合同.docx 失败，联系 a.b@c.com " + repeat("错", 500);
    EXPECT_EQ(ok("log_client_error", {{"message", message}}), json());
    // substr(20) skips the 19-character stamp and its space. The log gets the first 300
    // characters, then scrubbed.
    EXPECT_EQ(applog::tail(1).substr(20), "界面出错：" + report::scrub(report::first_chars(message, 300)));
    const auto queued = errq()->pending();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, "auto");
    // The queue does it the other way: prefix added, then scrubbed, then cut to 300. The two
    // outputs can differ in length.
    EXPECT_EQ(queued[0].message, report::first_chars(report::scrub("界面：" + message), 300));
    EXPECT_EQ(queued[0].message.find("alice"), std::string::npos);
    EXPECT_EQ(queued[0].message.find("a.b@c.com"), std::string::npos);
    // A non-string message is rejected with the argument-type error.
    EXPECT_EQ(error("log_client_error", {{"message", 5}}), "命令 log_client_error 的参数 message 应是字符串");

    // Names in file names with blanks, other users' folders, phones written in groups.
    errq()->clear();
    // Covers a path with spaces, a Windows user folder and a phone number typed in groups.
    ok("log_client_error", {{"message",
                             "打开 /media/zhaoliu/张三 合同.docx 失败；C:\\Users\\Zhao Liu\\x.json；"
                             "联系人王秀英 138 1234 5678"}});
    const auto second = errq()->pending();
    ASSERT_EQ(second.size(), 1u);
    // Every one of them is replaced in the queued message.
    EXPECT_EQ(second[0].message, "界面：打开 ~/[文件].docx 失败；~\\[文件].json；联系人[人名] [手机号]");
}

TEST_F(Commands, RevealLogStartsTheOpenerOnTheLogFolderAndLogsOnlyWhenThereWasNoFile) {
    const fs::path log = *applog::path();
    // Removes the log so the first reveal finds no file.
    fs::remove(log);
    EXPECT_EQ(ok("reveal_log"), json());
    // The opener receives the log's folder as its single argument.
    EXPECT_EQ(wait_opened(), log.parent_path().string() + "\n");
    // The line written when there was no file is the last in the log.
    EXPECT_EQ(applog::tail(40).substr(20), "打开日志文件夹");
    fs::remove(opened);
    EXPECT_EQ(ok("reveal_log"), json());
    EXPECT_EQ(wait_opened(), log.parent_path().string() + "\n");
    EXPECT_EQ(applog::tail(40).substr(20), "打开日志文件夹");  // no second line

    // Without the desktop's opener the page is told so in Chinese; the system's reason goes to the log.
    EnvVar no_opener("PATH", (tmp.path() / "empty").string());
    EXPECT_EQ(error("reveal_log"),
              "这台电脑上没有可以打开文件夹的程序（文件管理器）。可以复制上面的位置，到终端或其他程序里打开");
    // The page text and the logged reason differ: one is for the user, the other names the missing
    // system program.
    EXPECT_EQ(applog::tail(1).substr(20), "无法打开日志文件夹：这台电脑上没有打开文件和文件夹用的程序（xdg-open）");
}

// The log dialog needs no file manager: where the log is, and its last lines.
TEST_F(Commands, LogInfoNamesTheFolderAndTheLastLines) {
    const fs::path log = *applog::path();
    // With no log file, log_info still names the file and folder and returns an empty tail.
    fs::remove(log);
    EXPECT_EQ(ok("log_info"), json::parse(R"({"file":)" + json(log.string()).dump() + R"(,"folder":)" +
                                          json(log.parent_path().string()).dump() + R"(,"tail":""})"));
    // 45 lines are logged; the dialog shows only the last 40.
    for (int i = 1; i <= 45; ++i) applog::log("第 " + std::to_string(i) + " 行");
    const std::string tail = ok("log_info")["tail"];
    // 40 lines joined by line feeds give 39 of them.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 39);
    // Skips the newline and the 20-character stamp prefix of the last line.
    EXPECT_EQ(tail.substr(tail.rfind('\n') + 21), "第 45 行");
    EXPECT_EQ(tail.substr(20, tail.find('\n') - 20), "第 6 行");
}

TEST_F(Commands, OpenSiteOpensOnlyTheMakersAddresses) {
    // The count of openers started stays the same across the refusals, showing a refused URL never
    // starts a process.
    const std::size_t started = openers_started();
    // Refused: another host, plain HTTP on the right host, a host that only begins with the right
    // name, the root without a trailing slash, and a script scheme.
    for (const char* url : {"https://example.com/", "http://quorl.app/", "https://quorl.app.evil.com/",
                            "https://quorl.app", "javascript:alert(1)"})
        EXPECT_EQ(error("open_site", {{"url", url}}), "不支持的地址") << url;
    EXPECT_EQ(openers_started(), started);
    // A query with & reaches the opener unchanged, as one argument.
    EXPECT_EQ(ok("open_site", {{"url", std::string(SITE_ROOT) + "help?a=1&b=2"}}), json());
    EXPECT_EQ(wait_opened(), std::string(SITE_ROOT) + "help?a=1&b=2\n");
}

TEST_F(Commands, ReportErrorSendsTheMessageAsTypedAndTheLogScrubbed) {
    // HOME is set so the log line and the message path can be scrubbed.
    EnvVar home("HOME", "/home/alice");
    applog::log("打开 /home/alice/客户.xlsx 失败");
    server.reply_with({200, R"({"id":12,"no":"Q-0012"})"});
    // 5000 repeated characters exceed the 3000-character cut.
    const std::string message = "导出时 /home/alice/客户.xlsx 出错 " + repeat("长", 5000);
    const std::string contact = repeat("c", 80);
    // "Feedback" with a capital letter is not recognised, and the body below carries kind "error".
    EXPECT_EQ(ok("report_error", {{"message", message}, {"kind", "Feedback"}, {"contact", contact}}),
              json::parse(R"({"id":12,"no":"Q-0012"})"));
    ASSERT_EQ(server.requests().size(), 1u);
    auto req = server.requests()[0];
    EXPECT_EQ(req.path, "/pay/api/report");
    json body = json::parse(req.body);
    EXPECT_EQ(body["kind"], "error");
    // The message is sent cut but not scrubbed, while the fingerprint is computed from the
    // scrubbed cut text.
    EXPECT_EQ(body["message"], report::first_chars(message, 3000));
    EXPECT_EQ(body["fingerprint"], report::fingerprint("error", report::scrub(report::first_chars(message, 3000))));
    // A contact of 80 characters is cut to 60.
    EXPECT_EQ(body["contact"], repeat("c", 60));
    // The attached log tail is scrubbed even though the message is not.
    EXPECT_NE(body["log"].get<std::string>().find("打开 ~/[文件].xlsx 失败"), std::string::npos);
    EXPECT_EQ(body["log"].get<std::string>().find("alice"), std::string::npos);
    EXPECT_EQ(body["platform"], "linux-deb");
    EXPECT_EQ(body["machine"], machine_id(app));
    EXPECT_TRUE(req.body.starts_with(R"({"arch":"x86_64","contact":)"));
    // A success is logged with the number the service returned.
    EXPECT_EQ(applog::tail(1).substr(20), "已发送错误报告 Q-0012");

    // Feedback: no fingerprint; a reply without "no" still succeeds.
    server.reply_with({200, R"({"id":13})"});
    // Lowercase "feedback" is accepted; missing contact becomes an empty string.
    ok("report_error", {{"message", "很好用"}, {"kind", "feedback"}});
    body = json::parse(server.requests()[1].body);
    EXPECT_EQ(body["kind"], "feedback");
    EXPECT_EQ(body["fingerprint"], "");
    EXPECT_EQ(body["contact"], "");
    // The reply had no "no", so the logged line ends with nothing after the space.
    EXPECT_EQ(applog::tail(1).substr(20), "已发送反馈 ");

    // Failures answer the client's message; nothing is logged or queued.
    const std::string last = applog::tail(1);
    // A 429 with a string error passes the service's own text to the page.
    server.reply_with({429, R"({"error":"请稍后再发"})"});
    EXPECT_EQ(error("report_error", {{"message", "x"}}), "请稍后再发");
    server.reply_with({200, "oops"});
    EXPECT_EQ(error("report_error", {{"message", "x"}}), UNREADABLE_MESSAGE);
    // Failures leave the log unchanged and queue nothing.
    EXPECT_EQ(applog::tail(1), last);
    EXPECT_TRUE(errq()->pending().empty());
}

TEST_F(Commands, ReportStatusAsksAboutTheGivenIds) {
    server.reply_with({200, R"([{"id":1,"no":"Q-1","status":"已回复","reply":"谢谢"}])"});
    // −1 and 9007199254740993 (2^53 + 1) must pass through exactly; the larger would change if it
    // went through a double.
    EXPECT_EQ(ok("report_status", {{"ids", json::array({3, -1, 9007199254740993LL})}}),
              json::parse(R"([{"id":1,"no":"Q-1","status":"已回复","reply":"谢谢"}])"));
    // An empty id list is still sent, as the second request.
    ok("report_status", {{"ids", json::array()}});
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/pay/api/report/status");
    // Keys are sorted: "ids" before "machine".
    EXPECT_EQ(reqs[0].body, R"({"ids":[3,-1,9007199254740993],"machine":")" + machine_id(app) + "\"}");
    EXPECT_EQ(reqs[1].body, R"({"ids":[],"machine":")" + machine_id(app) + "\"}");
    // A string in the list is rejected with the integer-list error.
    EXPECT_EQ(error("report_status", {{"ids", json::array({"1"})}}), "命令 report_status 的参数 ids 应是整数列表");

    // Nothing listens on the closed port, so the network message comes back.
    EnvVar nobody("QUORL_PAY_URL", "http://127.0.0.1:" + std::to_string(LoopbackServer::closed_port()));
    EXPECT_EQ(error("report_status", {{"ids", json::array({1})}}), NET_MESSAGE);
}

// A script error of the page and a model that does not load reach the loopback service scrubbed, once
// automatic reports are on.
TEST_F(Commands, ScriptErrorAndFailedModelLoadReachTheServiceScrubbed) {
    // The home folder sits under the temporary folder, so the scrubber must remove both the user
    // name and the temporary path.
    const fs::path home = tmp.path() / "home" / "zhangsan";
    EnvVar home_var("HOME", home.string());
    // The token's stop is already requested before it is handed to the loader.
    std::stop_source no_ocr;
    no_ocr.request_stop();
    // The model folder does not exist, so the recogniser's failure is queued.
    load_models(app, home / "模型", no_ocr.get_token());
    ok("log_client_error", {{"message", "TypeError: x is undefined @ main.js:12:3（打开 " + home.string() +
                                            "/王五合同.docx，联系 zhangsan@example.com）"}});
    auto_report(true);
    // One flush sends both queued entries in a single request.
    flush_errors(app);
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string sent = server.requests()[0].body;
    const json items = json::parse(sent)["items"];
    ASSERT_EQ(items.size(), 2u) << sent;
    std::string messages;
    for (const auto& item : items) messages += item["message"].get<std::string>() + "\n";
    EXPECT_NE(messages.find("识别模型加载失败："), std::string::npos) << messages;
    EXPECT_NE(messages.find("界面：TypeError: x is undefined @ main.js:"), std::string::npos) << messages;
    // None of the home folder name, the person's name, the email domain or the temporary path may
    // appear anywhere in the body.
    for (const char* gone : {"zhangsan", "王五", "example.com", tmp.path().c_str()})
        EXPECT_EQ(sent.find(gone), std::string::npos) << gone << " in " << sent;
    // The upload succeeded and emptied the process-wide queue.
    EXPECT_TRUE(errq()->pending().empty());
}

}  // namespace
}  // namespace quorl::desktop

// The command bridge's dispatch: names, arguments, answers, and the threads commands run on.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/err.h"
#include "app/panic_hook.h"
#include "app/version.h"
#include "commands/commands.h"
#include "commands/dispatch.h"
#include "commands/page_message.h"
#include "fake_handle.h"

namespace quorl::desktop {
namespace {

using testing::FakeHandle;
using testing::TempDir;
using Outcome = Result<std::string>;

// Calls a command and waits for its answer.
Outcome call(Dispatcher& d, const std::string& name, nlohmann::json args, bool* taken = nullptr) {
    // Turns the callback-based invoke into a blocking call: the callback may run on another
    // thread, and future.get waits until it has set the answer.
    std::promise<Outcome> answer;
    auto future = answer.get_future();
    // invoke reports whether it knew the name, but an answer (an error for an unknown name) still
    // comes through the callback, so future.get never waits forever.
    const bool t = d.invoke(name, std::move(args), [&answer](Outcome o) { answer.set_value(std::move(o)); });
    if (taken) *taken = t;
    return future.get();
}

// Members are built in declaration order, so the temporary directory exists before the FakeHandle
// rooted in it; each test gets a fresh pair.
class DispatchTest : public ::testing::Test {
protected:
    TempDir tmp;
    FakeHandle app{tmp.path()};
};

TEST_F(DispatchTest, NamesMatchExactly) {
    // A capitalised name, a trailing space, a prefix, the empty name and an all-capital name are
    // all unknown: no case folding, trimming or prefix matching.
    for (const char* name : {"Detect", "detect ", "dete", "", "STATUS"}) {
        bool taken = true;
        const Outcome o = call(app.dispatcher(), name, {{"text", "x"}}, &taken);
        EXPECT_FALSE(taken) << name;
        ASSERT_FALSE(o.has_value()) << name;
        EXPECT_EQ(page_text(o.error()), unknown_command_message(name));
    }
    // Starts false so that the check below proves invoke set it.
    bool taken = false;
    EXPECT_TRUE(call(app.dispatcher(), "status", nlohmann::json::object(), &taken).has_value());
    EXPECT_TRUE(taken);
}

TEST_F(DispatchTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
    struct Case {
        nlohmann::json args;
        std::string error;
    };
    // A null or missing argument object counts as a missing text, a wrongly cased key is not the
    // text key, and an array is refused as a whole before any key is looked at.
    const Case cases[] = {
        {nlohmann::json::object(), "命令 detect 缺少参数 text"},
        {nullptr, "命令 detect 缺少参数 text"},
        {{{"text", 5}}, "命令 detect 的参数 text 应是字符串"},
        {{{"text", nullptr}}, "命令 detect 的参数 text 应是字符串"},
        {{{"Text", "张三"}}, "命令 detect 缺少参数 text"},
        {nlohmann::json::array({"张三"}), "命令 detect 的参数应是一个对象"},
    };
    for (const auto& c : cases) {
        const Outcome o = call(app.dispatcher(), "detect", c.args);
        ASSERT_FALSE(o.has_value()) << c.args.dump();
        EXPECT_EQ(page_text(o.error()), c.error) << c.args.dump();
    }
}

TEST_F(DispatchTest, UnknownKeysAreIgnored) {
    const Outcome plain = call(app.dispatcher(), "detect", {{"text", "张三 13812345678"}});
    const Outcome extra =
        call(app.dispatcher(), "detect", {{"text", "张三 13812345678"}, {"spans", nlohmann::json::array()}});
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(extra.has_value());
    // The extra "spans" key changes nothing in the answer.
    EXPECT_EQ(*plain, *extra);
    EXPECT_TRUE(nlohmann::json::parse(*plain).is_array());
}

TEST_F(DispatchTest, StatusAnswersJsonInKeyOrder) {
    *app.state().dict_text.lock() = "甲\n乙\n";
    const Outcome o = call(app.dispatcher(), "status", {{"unused", 1}});
    ASSERT_TRUE(o.has_value());
    // The whole answer is compared as one string, so a change to key order or spacing fails the
    // test.
    EXPECT_EQ(*o,
              R"({"version":")" + std::string(VERSION) +
                  R"(","shortcuts":["Ctrl+Alt+M","Ctrl+Alt+R"],"model_ready":false,)"
                  R"("model_error":null,"mapping_count":0,"dict_count":2,"mapping_unsaved":0,"shortcuts_unbound":[],)"
                  R"("feedback_page":")" +
                  std::string(shell_config().feedback_page) + R"("})");
}

TEST_F(DispatchTest, AtOnceCommandsRunInOrderOnOneThreadThatIsNotTheCaller) {
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::future<void>> done;
    // Even jobs go straight to run_in_order and odd ones are status calls; both kinds must come
    // out in submission order, 0 to 49, on one worker thread.
    for (int i = 0; i < 50; ++i) {
        // Shared because each job lambda holds a copy of it; the job sets the promise once it has
        // recorded itself.
        auto p = std::make_shared<std::promise<void>>();
        done.push_back(p->get_future());
        if (i % 2 == 0) {
            // Captures m, order and threads by reference, which holds only because the test waits
            // for every job below before these go out of scope.
            app.run_in_order([&, i, p] {
                std::lock_guard lock(m);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                p->set_value();
            });
        } else {
            app.dispatcher().invoke("status", nlohmann::json::object(), [&, i, p](Outcome) {
                std::lock_guard lock(m);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                p->set_value();
            });
        }
    }
    // All fifty jobs must have run before order and threads are read.
    for (auto& f : done) f.wait();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// A detection that cannot get the engine (held here, as a long detection holds it) keeps no other
// command waiting: the status, and the commands that change settings, answer while the engine is
// still held, and the detection that runs next finds what they changed. Of the detections asked for
// meanwhile only the newest runs; those it overtook answer null (the page's sign that a newer run is due).
TEST_F(DispatchTest, DetectionsHoldUpNoOtherCommandAndTheNewestOvertakesTheRest) {
    // Builds a callback that sets the given promise; the promise must outlive the command's
    // answer.
    auto answer_of = [](std::promise<Outcome>& p) { return [&p](Outcome o) { p.set_value(std::move(o)); }; };
    std::promise<Outcome> first, second, third;
    auto answered_while_held = [&](const std::string& name, nlohmann::json args) {
        std::promise<Outcome> answer;
        auto future = answer.get_future();
        app.dispatcher().invoke(name, std::move(args), answer_of(answer));
        // Far longer than any of these needs; a command waiting for the engine would wait for ever.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << name << " waited for the engine";
        // When the command is still waiting, returns instead of blocking on get, so the test
        // reports the failure above rather than hanging.
        if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        const Outcome o = future.get();
        EXPECT_TRUE(o.has_value()) << name << ": " << (o ? "" : page_text(o.error()));
    };
    {
        // Holding the engine lock here imitates a long detection; every command below is issued
        // while it is held.
        auto engine = app.state().engine.lock();
        app.dispatcher().invoke("detect", {{"text", "电话 13812345678"}}, answer_of(first));
        app.dispatcher().invoke("detect", {{"text", "电话 13912345678"}}, answer_of(second));
        answered_while_held("status", nlohmann::json::object());
        answered_while_held("save_dict", {{"text", "星火计划"}});
        // Saves the settings it has just read, so nothing changes, but save_settings still runs
        // while the engine is held; the nested call answers at once.
        answered_while_held("save_settings",
                            {{"settings", nlohmann::json::parse(call(app.dispatcher(), "get_settings", {}).value())}});
        app.dispatcher().invoke("detect", {{"text", "联系人：张三，启动星火计划，电话 13712345678"}}, answer_of(third));
        // The saved dictionary has not reached the engine while the engine is held: the change
        // waits to be applied until later.
        EXPECT_TRUE(engine->dict.empty()) << "a change was made under a holder of the engine";
    }
    // The first two detections were overtaken by the third and must answer the string "null", not
    // an error.
    for (auto* overtaken : {&first, &second}) {
        const Outcome answer = overtaken->get_future().get();
        ASSERT_TRUE(answer.has_value()) << page_text(answer.error());
        EXPECT_EQ(*answer, "null");
    }
    const Outcome newest = third.get_future().get();
    ASSERT_TRUE(newest.has_value()) << page_text(newest.error());
    EXPECT_NE(newest->find("13712345678"), std::string::npos) << *newest;
    // A span whose text is the saved word shows that the dictionary from save_dict was in force
    // when the newest detection ran.
    EXPECT_NE(newest->find("\"text\":\"星火计划\""), std::string::npos)
        << "the saved dictionary is not in force: " << *newest;
}

TEST_F(DispatchTest, AFailingJobIsReportedAndTheThreadGoesOn) {
    // The current hook is taken out and put back below, so the recording hook does not outlive
    // this test.
    PanicHook before = take_panic_hook();
    std::promise<std::string> reported;
    set_panic_hook([&reported](const PanicInfo& info) { reported.set_value(info.message); });
    app.run_in_order([] { panic("broken invariant"); });
    // The status runs on the same ordered thread after the failing job, so its answer shows the
    // thread went on.
    const Outcome after = call(app.dispatcher(), "status", nlohmann::json::object());
    // Restored before waiting on the report; the status has already answered, and it ran after the
    // failing job, so the hook has fired by now.
    set_panic_hook(before);
    EXPECT_EQ(reported.get_future().get(), "broken invariant");
    EXPECT_TRUE(after.has_value());
}

// Arguments nested past the limit are refused with the bridge's usual answer before anything copies
// them; a message 100,000 levels deep neither crashes the reader nor reaches a command.
TEST(PageMessage, DeeplyNestedArgumentsAreRefused) {
    // Builds a status call whose args are depth opening brackets followed by as many closing ones.
    auto nested = [](std::size_t depth, char open, char close) {
        return R"({"op":"invoke","cmd":"status","args":)" + std::string(depth, open) + std::string(depth, close) + "}";
    };
    struct Case {
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {nested(MAX_ARGS_DEPTH, '[', ']'), true},
        {nested(MAX_ARGS_DEPTH + 1, '[', ']'), false},
        {nested(100'000, '[', ']'), false},
        {R"({"op":"invoke","cmd":"status","args":)" +
             [] {
                 std::string s;
                 // Each object level adds {"a": and the 100,000 closing braces match them; the
                 // final brace closes the message itself.
                 for (int i = 0; i < 100'000; ++i) s += R"({"a":)";
                 return s + "1" + std::string(100'000, '}');
             }() +
             "}",
         false},
    };
    for (const auto& c : cases) {
        auto message = read_page_message(c.text);
        // The size, not the text, is printed for a failure, since the deep messages run to
        // hundreds of kilobytes.
        EXPECT_EQ(message.has_value(), c.read) << c.text.size();
        if (!message) {
            EXPECT_EQ(page_text(message.error()), UNREADABLE_CALL);
        }
    }
}

TEST(CommandTable, NamesAreUniqueAndFound) {
    for (const Command& c : command_table()) {
        // Finding each entry's own address shows that no two entries share a name: with a
        // duplicate, the later entry would find the earlier one.
        EXPECT_EQ(find_command(c.name), &c);
    }
    EXPECT_NE(find_command("detect"), nullptr);
    EXPECT_NE(find_command("status"), nullptr);
}

}  // namespace
}  // namespace quorl::desktop

// The clipboard actions of the global shortcuts, against a fake shell: what ends up on the clipboard,
// in the notification, in the "clipboard-action" event and in the session mapping the window shares.
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/err.h"
#include "app/clipboard.h"
#include "fake_handle.h"

namespace quorl::desktop {
namespace {

using testing::call_command;
using testing::FakeHandle;
using testing::TempDir;

// Each test gets a fresh temporary directory and a FakeHandle rooted in it, so the clipboard,
// notifications, events and session mapping all start empty.
class ClipboardAction : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir on purpose: members are built in declaration order, and app needs
    // dir.path() to exist already.
    FakeHandle app{dir.path()};

    // Presses a shortcut and waits until the command thread has run what the press queued.
    void press(const Shortcut& shortcut, bool pressed = true) {
        // The press only queues work for the command thread; on its own it would return before the
        // clipboard or mapping changed.
        on_global_shortcut(app, shortcut, pressed);
        std::promise<void> done;
        // The promise is set by a task queued behind whatever the press queued, so once the future
        // is ready, that earlier work has run too.
        app.run_in_order([&done] { done.set_value(); });
        done.get_future().wait();
    }

    // Counts entries while holding the shared mapping's lock, the same mapping the window's
    // commands read and write.
    std::size_t mapping_size() { return app.state().session_mapping.lock()->entries.size(); }

    std::string last_notice() {
        // EXPECT rather than ASSERT, so an empty list fails the test but still returns "" and lets
        // the caller's own checks report.
        EXPECT_FALSE(app.notifications.empty());
        if (app.notifications.empty()) return "";
        // Every notice must carry this title; only the body is returned for comparison.
        EXPECT_EQ(app.notifications.back().first, "岚雀书卫");
        return app.notifications.back().second;
    }
};

// Four clipboard contents, two shortcuts, eight presses. Whitespace, including the ideographic
// space U+3000, counts as no text, just like an absent or empty clipboard.
TEST_F(ClipboardAction, NoTextOnTheClipboardOnlyNotifies) {
    struct Case {
        const char* what;
        std::optional<std::string> clipboard;
    };
    const Case cases[] = {
        {"no text", std::nullopt},
        {"empty", ""},
        {"blanks and line breaks", " \t\r\n "},
        {"ideographic space", "\u3000\u3000"},
    };
    for (const auto& shortcut : {MASK_SHORTCUT, RESTORE_SHORTCUT}) {
        for (const auto& c : cases) {
            // Cleared on each round, so the size check of 1 counts only this press's notice.
            app.notifications.clear();
            app.clipboard = c.clipboard;
            press(shortcut);
            EXPECT_EQ(app.notifications.size(), 1u) << c.what;
            EXPECT_EQ(last_notice(), "剪贴板里没有文字") << c.what;
            EXPECT_EQ(app.clipboard, c.clipboard) << c.what;
        }
    }
    // Checked once after all eight presses: none of them wrote the clipboard, sent an event or
    // added to the mapping.
    EXPECT_EQ(app.clipboard_writes, 0);
    EXPECT_TRUE(app.events.empty());
    EXPECT_EQ(mapping_size(), 0u);
}

TEST_F(ClipboardAction, MaskThenRestoreGivesBackTheCopiedTextWithItsWhiteSpace) {
    const std::string copied = "  \n张三的手机号是13812345678，邮箱zhangsan@example.com。\n\n";
    app.clipboard = copied;
    press(MASK_SHORTCUT);

    ASSERT_EQ(app.events.size(), 1u);
    const auto& [name, payload] = app.events[0];
    EXPECT_EQ(name, "clipboard-action");
    // At least 2, because the text holds a phone number and an email address. The exact count is
    // taken from the payload and then reused below.
    const std::size_t count = payload["count"];
    EXPECT_GE(count, 2u);
    const nlohmann::ordered_json expected = {{"action", "mask"},
                                             {"count", count},
                                             {"ok", true},
                                             {"message", "已脱敏 " + std::to_string(count) + " 处，直接粘贴给 AI"}};
    // ordered_json keeps insertion order, so comparing the dumps checks the key order action,
    // count, ok, message, and not just the values.
    EXPECT_EQ(payload.dump(), expected.dump()) << "keys in their order";
    EXPECT_EQ(last_notice(), expected["message"].get<std::string>());

    const std::string masked = app.clipboard.value();
    EXPECT_TRUE(masked.starts_with("  \n")) << masked;
    EXPECT_TRUE(masked.ends_with("。\n\n")) << masked;
    EXPECT_EQ(masked.find("13812345678"), std::string::npos) << masked;
    EXPECT_EQ(masked.find("zhangsan@example.com"), std::string::npos) << masked;
    EXPECT_NE(masked.find("[手机号1]"), std::string::npos) << masked;
    EXPECT_EQ(mapping_size(), count) << "each masked value is a new entry of the session mapping";
    EXPECT_EQ(status(app.state())["mapping_count"], count);

    // Restore must give back the exact original, including the leading "  \n" and the trailing
    // "\n\n" that masking kept.
    press(RESTORE_SHORTCUT);
    EXPECT_EQ(app.clipboard, copied);
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[1].second.dump(),
              R"({"action":"restore","count":0,"ok":true,"message":"已还原，直接粘贴即可"})");
    EXPECT_EQ(last_notice(), "已还原，直接粘贴即可");

    // Masking the same text again hands out no new placeholders.
    app.clipboard = copied;
    // The second mask reuses the mapping's existing placeholders: the output matches the first
    // masked text, and the entry count stays the same.
    press(MASK_SHORTCUT);
    EXPECT_EQ(app.clipboard, masked);
    EXPECT_EQ(mapping_size(), count);
}

TEST_F(ClipboardAction, RestoreWithoutKnownPlaceholdersWritesTheSameTextBack) {
    // An unknown placeholder stays as written, whatever the brackets.
    const std::string reply = "他说【人名 7】下周到。";
    app.clipboard = reply;
    // The mapping is still empty here, so the reply has nothing to match against.
    press(RESTORE_SHORTCUT);
    EXPECT_EQ(app.clipboard, reply);
    // The clipboard is written once even though the text comes back unchanged.
    EXPECT_EQ(app.clipboard_writes, 1);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].second.dump(),
              R"({"action":"restore","count":0,"ok":false,"message":")" + std::string(EMPTY_MAPPING_MESSAGE) + R"("})");
    EXPECT_EQ(last_notice(), EMPTY_MAPPING_MESSAGE);
}

// A restore that changes nothing says why: no placeholder at all; placeholders while the mapping is
// empty (a restart without importing the saved mapping); placeholders this run never handed out.
TEST_F(ClipboardAction, RestoreThatChangesNothingSaysWhy) {
    struct Case {
        const char* what;
        bool masked_first;
        std::string reply;
        std::string message;
    };
    const Case cases[] = {
        {"no placeholder, empty mapping", false, "下周二开会。", NOTHING_TO_RESTORE_MESSAGE},
        {"placeholders, empty mapping", false, "请【人名 1】联系[手机号1]。", EMPTY_MAPPING_MESSAGE},
        {"no placeholder, mapping in use", true, "下周二开会。", NOTHING_TO_RESTORE_MESSAGE},
        {"placeholders unknown to the mapping", true, "请[人名9]联系［机构4］。", UNKNOWN_PLACEHOLDERS_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty mapping. When masked_first is set, the mask press below
        // then puts at least one entry in it.
        call_command(app, "reset_session");
        if (c.masked_first) {
            app.clipboard = "张三的手机号是13812345678";
            press(MASK_SHORTCUT);
        }
        app.clipboard = c.reply;
        press(RESTORE_SHORTCUT);
        EXPECT_EQ(app.clipboard, c.reply);
        EXPECT_EQ(last_notice(), c.message);
        // recorded() is read here, not events, and only its last payload is checked, so only the
        // final restore's answer counts.
        const auto last = app.recorded().back().second;
        EXPECT_EQ(last["ok"], false);
        EXPECT_EQ(last["message"], c.message);
    }
}

TEST_F(ClipboardAction, TextWithoutHitsIsWrittenBackAsMaskedWithCountZero) {
    app.clipboard = "今天天气很好。";
    press(MASK_SHORTCUT);
    EXPECT_EQ(app.clipboard, "今天天气很好。");
    // Text with no hits is still written back once, with count 0, and adds no mapping entry.
    EXPECT_EQ(app.clipboard_writes, 1);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].second.dump(),
              R"({"action":"mask","count":0,"ok":true,"message":"已脱敏 0 处，直接粘贴给 AI"})");
    EXPECT_EQ(mapping_size(), 0u);
}

TEST_F(ClipboardAction, SharesTheSessionMappingWithTheWindow) {
    // A text masked in the window is restored by the shortcut.
    auto committed = testing::call_command(
        app, "commit",
        {{"text", "请联系李雷。"}, {"spans", {{{"start", 3}, {"end", 5}, {"kind", "Person"}, {"source", "Dict"}}}}});
    ASSERT_TRUE(committed) << page_text(committed.error());
    ASSERT_EQ(*committed, "请联系[人名1]。");
    // Full-width brackets and a space inside the placeholder still match the window's [人名1].
    app.clipboard = "好的，［人名 1］明天到。";
    press(RESTORE_SHORTCUT);
    EXPECT_EQ(app.clipboard, "好的，李雷明天到。");

    // What the shortcut masks, the window's mapping shows, numbered after the window's own.
    app.clipboard = "韩梅梅的手机号是13912345678。";
    press(MASK_SHORTCUT);
    auto pairs = testing::call_command(app, "mapping");
    ASSERT_TRUE(pairs);
    bool phone = false;
    // The phone number is the first of its kind, so it gets number 1, even though the window
    // already used [人名1] for a person.
    for (const auto& pair : *pairs) phone = phone || (pair[0] == "[手机号1]" && pair[1] == "13912345678");
    EXPECT_TRUE(phone) << pairs->dump();
    // The shortcut's mask must not hand out a placeholder the window's mapping already uses.
    EXPECT_EQ(app.clipboard.value().find("[人名1]"), std::string::npos) << "[人名1] is 李雷's: " << *app.clipboard;
}

TEST_F(ClipboardAction, ReleasesAndOtherShortcutsDoNothing) {
    app.clipboard = "张三的手机号是13812345678。";
    // Releases (pressed false) and a shortcut that is neither mask nor restore must leave
    // everything untouched.
    press(MASK_SHORTCUT, false);
    press(RESTORE_SHORTCUT, false);
    press(Shortcut{"Ctrl+Alt+X", "<Ctrl><Alt>X"});
    EXPECT_TRUE(app.notifications.empty());
    EXPECT_TRUE(app.events.empty());
    EXPECT_EQ(app.clipboard_writes, 0);
    EXPECT_EQ(mapping_size(), 0u);
}

TEST_F(ClipboardAction, InvalidUtf8FromAnotherProgramIsReplacedNotPassedOn) {
    // The two bytes 0xFF and 0xFE are not valid UTF-8. Each becomes one U+FFFD, and the phone
    // number before them is still masked.
    app.clipboard = std::string("电话13812345678\xff\xfe。");
    press(MASK_SHORTCUT);
    EXPECT_EQ(app.clipboard, "电话[手机号1]\uFFFD\uFFFD。");
}

}  // namespace
}  // namespace quorl::desktop

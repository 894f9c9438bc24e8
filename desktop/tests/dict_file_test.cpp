// The dictionary text becoming the engine's dictionary.
#include <gtest/gtest.h>

#include "app/dict_file.h"
#include "app/state.h"
#include "app/startup.h"

namespace quorl::desktop {
namespace {

TEST(ApplyDict, ReplacesTheEnginesDictionaryLineByLine) {
    auto state = make_state();
    auto engine = state->engine.lock();
    apply_dict(*engine, "星火计划\r\n老李烧烤，机构\n\n  王 小明\t人名\n岚雀,IP,备注\n，机构\n星火计划");
    const std::vector<dict::Entry> expected = {
        {"星火计划", Kind::Custom}, {"老李烧烤", Kind::Org},    {"王 小明", Kind::Person},
        {"岚雀", Kind::Ip},         {"星火计划", Kind::Custom},
    };
    EXPECT_EQ(engine->dict.entries(), expected);

    // A new text replaces the old words; the next detection finds only the new ones.
    apply_dict(*engine, "银河项目");
    auto spans = engine->detect_with("星火计划和银河项目", true);
    ASSERT_TRUE(spans.has_value());
    std::vector<Span> user;
    for (const Span& s : *spans)
        if (s.source == Source::User) user.push_back(s);
    EXPECT_EQ(user, (std::vector<Span>{{5, 9, Kind::Custom, Source::User}}));

    apply_dict(*engine, "");
    EXPECT_TRUE(engine->dict.empty());
}

}  // namespace
}  // namespace quorl::desktop

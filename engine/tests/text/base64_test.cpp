// The one base64 encoder: every length remainder (none, one and two bytes left, with their padding),
// and bytes above 0x7F, which a signed char would turn into negative indices.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorl/base64.h"

namespace quorl {
namespace {

TEST(Base64, EncodesEveryRemainderAndHighBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\xfd", 3), "//79"},
        {std::string("\x00\x80", 2), "AIA="},
        {"岚雀", "5bKa6ZuA"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(base64_encode(bytes), want) << bytes;
}

}  // namespace
}  // namespace quorl

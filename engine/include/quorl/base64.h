// Bytes as base64 text (the standard alphabet, padded with '='): the one encoder of the engine and
// of the application, for the tokens a copy rewrites and the pictures the page shows as data URLs.
#pragma once

#include <string>
#include <string_view>

namespace quorl {

std::string base64_encode(std::string_view bytes);

}  // namespace quorl

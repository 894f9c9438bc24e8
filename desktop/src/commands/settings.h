// Scheme files (.qlscheme): one own scheme carried between installations.
//
// The file is one JSON object {"app": "quorl-desensitize", "scheme": {…}, "type": "scheme",
// "version": 1}, pretty-printed like settings.json but with the keys of every object in byte order
// (the scheme's "custom_rules", "kinds", "name", "style", "whitelist"; each rule's "kind", "name",
// "pattern"). Its whitelist may hold real names, so it is written readable by its owner only.
//
// On reading only the scheme counts: the value of "scheme" when the file is an object with that key,
// else the whole value, read strictly as a MyScheme; "app", "type" and "version" are not looked at.
#pragma once

#include <string>
#include <string_view>

#include "app/settings.h"
#include "quorl/error.h"

namespace quorl::desktop {

std::string scheme_file_text(const MyScheme& scheme);

// The scheme a file's text holds; the error is the reader's reason (the command shows its own message).
Result<MyScheme> scheme_from_file_text(std::string_view text);

}  // namespace quorl::desktop

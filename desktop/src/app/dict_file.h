// The user dictionary file, dict.txt in the application data directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorl {
class Engine;
}

namespace quorl::desktop {

class AppHandle;
struct AppState;

// The dictionary file's path; nothing when the data directory cannot be named.
std::optional<std::filesystem::path> dict_path(AppHandle& app);

// Replaces the engine's dictionary by the words of a dictionary text: one (word, kind) pair per
// line, a tab, "," or "，" ending the word and the text after it naming the kind by its Chinese
// label (none or an unknown one: Custom); blank words add nothing. The new dictionary builds its
// matcher on its next detection. Cannot fail; the caller holds the engine lock.
void apply_dict(Engine& engine, std::string_view text);
// The same as a change of the engine (EngineSlot::change): the dictionary is built here, and the
// engine takes it over without waiting for a detection that holds it (the next one finds its words).
void apply_dict(AppState& state, std::string_view text);

}  // namespace quorl::desktop

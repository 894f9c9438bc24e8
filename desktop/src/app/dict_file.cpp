#include "app/dict_file.h"

#include "app/app_handle.h"
#include "app/state.h"
#include "quorl/dict.h"
#include "quorl/engine.h"
#include "quorl/report.h"

namespace quorl::desktop {

std::optional<std::filesystem::path> dict_path(AppHandle& app) {
    auto dir = app.app_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "dict.txt";
}

namespace {

dict::Dict dict_of(std::string_view text) {
    dict::Dict fresh;
    for (const auto& [word, kind] : dict::parse_lines(text)) fresh.add(word, kind);
    return fresh;
}

}  // namespace

void apply_dict(Engine& engine, std::string_view text) { engine.dict = dict_of(text); }

void apply_dict(AppState& state, std::string_view text) {
    dict::Dict fresh = dict_of(text);
    // The user's words are what error reports must not carry either.
    report::change_scrub_engine([words = fresh](Engine& engine) mutable { engine.dict = std::move(words); });
    state.engine.change([fresh = std::move(fresh)](Engine& engine) mutable { engine.dict = std::move(fresh); });
}

}  // namespace quorl::desktop

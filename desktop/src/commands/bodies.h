// The command bodies, one group per file.
#pragma once

#include <string>
#include <string_view>

#include "commands/commands.h"

namespace quorl::desktop::commands {

// status.cpp
Answer status(AppHandle& app, const Args& args);
// Closes the window for good (the page asked the user about unsaved work first).
Answer quit(AppHandle& app, const Args& args);
// The body of every command whose work is not in this build: it answers not_built_message.
Answer not_built(AppHandle& app, const Args& args);

// text.cpp
Answer detect(AppHandle& app, const Args& args);
Answer preview(AppHandle& app, const Args& args);
Answer commit(AppHandle& app, const Args& args);
Answer restore(AppHandle& app, const Args& args);
Answer restore_segments(AppHandle& app, const Args& args);
Answer kinds(AppHandle& app, const Args& args);
Answer mapping(AppHandle& app, const Args& args);
Answer mapping_rows(AppHandle& app, const Args& args);
Answer ambiguous_placeholders(AppHandle& app, const Args& args);
Answer set_replacement(AppHandle& app, const Args& args);
Answer reset_session(AppHandle& app, const Args& args);

// mapping_files.cpp
Answer export_mapping(AppHandle& app, const Args& args);
Answer import_mapping(AppHandle& app, const Args& args);

// settings.cpp
Answer get_dict(AppHandle& app, const Args& args);
Answer save_dict(AppHandle& app, const Args& args);
Answer test_rule(AppHandle& app, const Args& args);
Answer check_rules(AppHandle& app, const Args& args);
Answer schemes(AppHandle& app, const Args& args);
Answer get_settings(AppHandle& app, const Args& args);
Answer save_settings(AppHandle& app, const Args& args);
Answer export_scheme(AppHandle& app, const Args& args);
Answer import_scheme(AppHandle& app, const Args& args);

// documents.cpp
Answer open_file(AppHandle& app, const Args& args);
Answer open_path(AppHandle& app, const Args& args);
Answer cancel_open(AppHandle& app, const Args& args);
Answer take_pending_file(AppHandle& app, const Args& args);
Answer close_file(AppHandle& app, const Args& args);
Answer export_file(AppHandle& app, const Args& args);
Answer export_redacted(AppHandle& app, const Args& args);
Answer restore_file(AppHandle& app, const Args& args);
Answer restore_path(AppHandle& app, const Args& args);

// pages.cpp
Answer page_image(AppHandle& app, const Args& args);
Answer auto_boxes(AppHandle& app, const Args& args);
Answer span_boxes(AppHandle& app, const Args& args);
Answer picture_image(AppHandle& app, const Args& args);
Answer picture_boxes(AppHandle& app, const Args& args);
Answer reveal(AppHandle& app, const Args& args);

// batch.cpp
Answer batch_expand(AppHandle& app, const Args& args);
Answer batch_pick_files(AppHandle& app, const Args& args);
Answer batch_pick_folder(AppHandle& app, const Args& args);
Answer batch_pick_output(AppHandle& app, const Args& args);
Answer batch_start(AppHandle& app, const Args& args);
Answer batch_cancel(AppHandle& app, const Args& args);

// update.cpp
inline constexpr std::string_view NO_PENDING_UPDATE_MESSAGE = "没有可安装的更新，请先检查更新";
Answer check_update(AppHandle& app, const Args& args);
Answer install_update(AppHandle& app, const Args& args);
// The message of a failed install, chosen by the error's code; for a package that could not be
// installed here it also opens the download page in the browser.
std::string install_failure_message(const Error& error);

// reports.cpp
Answer log_client_error(AppHandle& app, const Args& args);
Answer reveal_log(AppHandle& app, const Args& args);
// Where the log is and its last lines: {"folder", "file"} (null without a log path) and "tail", for
// the log dialog, which works without a file manager.
Answer log_info(AppHandle& app, const Args& args);
Answer open_site(AppHandle& app, const Args& args);
Answer report_error(AppHandle& app, const Args& args);
Answer report_status(AppHandle& app, const Args& args);

}  // namespace quorl::desktop::commands

// The global shortcuts and the clipboard actions they run.
//
// Ctrl+Alt+M replaces the clipboard text with its masked form, the new placeholders joining the
// session mapping the window also uses; Ctrl+Alt+R replaces it with the text restored from that
// mapping. Each action ends with a desktop notification and the event "clipboard-action".
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"

namespace quorl::desktop {

// The product name, the title of every notification.
inline constexpr const char* PRODUCT_NAME = "岚雀书卫";

// The notice when the clipboard holds no text, cannot be read or holds only white space.
inline constexpr const char* NO_TEXT_MESSAGE = "剪贴板里没有文字";

// The notices of a restore that changed nothing: the text holds no placeholder; it holds some but
// the session mapping is empty (after a restart, before a mapping file was imported); it holds some
// the session mapping does not know.
inline constexpr const char* NOTHING_TO_RESTORE_MESSAGE = "没找到可还原的占位符";
inline constexpr const char* EMPTY_MAPPING_MESSAGE =
    "映射表是空的，没法还原这些占位符（关闭应用后映射表就清空了）。请打开岚雀书卫，在「映射表」里「导入…」以前保存的映射表";
inline constexpr const char* UNKNOWN_PLACEHOLDERS_MESSAGE =
    "这些占位符不在本次的映射表里。如果是以前脱敏的，请在「映射表」里「导入…」当时保存的映射表";

// The payload of "clipboard-action".
struct ClipboardEvent {
    std::string action;     // "mask" or "restore"
    std::size_t count = 0;  // masking: spans masked; restoring: always 0
    bool ok = false;        // masking: detection succeeded; restoring: the text changed
    std::string message;    // the text of the notification
};

// {"action", "count", "ok", "message"}, in this order.
nlohmann::ordered_json to_json(const ClipboardEvent& event);

// The shortcut handler: a key press of Ctrl+Alt+M masks the clipboard, of Ctrl+Alt+R restores it;
// releases and other shortcuts do nothing. The action runs on the command thread, in order with
// the commands, never on the shell's main thread.
void on_global_shortcut(AppHandle& app, const Shortcut& shortcut, bool pressed);

// Masks (restore false) or restores the clipboard text: reads the clipboard afresh, writes the result
// back, notifies and sends "clipboard-action". A clipboard without text only notifies. Takes the
// state's locks one at a time.
void clipboard_action(AppHandle& app, bool restore);

// A desktop notification titled with the product name.
void notify(AppHandle& app, const std::string& message);

}  // namespace quorl::desktop

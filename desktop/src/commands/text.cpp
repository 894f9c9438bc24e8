// Text commands: the main road of masking a pasted text, and the session mapping's edits.
//
// Every position the page sends is checked against the text it came with: a hit that ends after the
// text, or ends before it starts, belongs to another version of the text. Masking it would hide the
// wrong characters and leave the right ones visible while reporting success, so such a call is
// answered with an error and the session mapping stays untouched.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/app_handle.h"
#include "app/state.h"
#include "commands/bodies.h"
#include "quorl/char_text.h"
#include "quorl/mask.h"
#include "quorl/utf8.h"

namespace quorl::desktop::commands {

namespace {

Result<void> check_spans(std::string_view text, const std::vector<Span>& spans) {
    const std::size_t n = utf8::char_count(text);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& s = spans[i];
        if (s.start <= s.end && s.end <= n) continue;
        return fail("第 " + std::to_string(i + 1) + " 个命中的位置 [" + std::to_string(s.start) + ", " +
                    std::to_string(s.end) + ") 不在文本之内（文本共 " + std::to_string(n) +
                    " 个字符），请重新识别后再试");
    }
    return {};
}

struct TextAndSpans {
    std::string text;
    std::vector<Span> spans;
};

Result<TextAndSpans> text_and_spans(const Args& args) {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    auto spans = args.spans("spans");
    if (!spans) return std::unexpected(spans.error());
    if (auto ok = check_spans(*text, *spans); !ok) return std::unexpected(std::move(ok.error()));
    return TextAndSpans{std::move(*text), std::move(*spans)};
}

}  // namespace

// Each hit as the page receives it: start, end, kind, label, source and the hit's own text. A
// detection that a newer one overtook answers null.
Answer detect(AppHandle& app, const Args& args) {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    if (args.stop().stop_requested()) return nullptr;
    auto spans = detect_spans(app.state(), *text, args.stop());
    if (!spans && spans.error().code() == Error::Code::Cancelled) return nullptr;
    if (!spans) return std::unexpected(spans.error());
    const CharText chars(*text);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Span& s : *spans) {
        nlohmann::ordered_json j;
        j["start"] = s.start;
        j["end"] = s.end;
        j["kind"] = kind_name(s.kind);
        j["label"] = label(s.kind);
        j["source"] = source_name(s.source);
        j["text"] = chars.slice(s.start, s.end);
        out.push_back(std::move(j));
    }
    return out;
}

// The masking walk on a copy of the session mapping: new replacements show in the answer but are
// not kept. The lock is held only for the copy.
Answer preview(AppHandle& app, const Args& args) {
    auto in = text_and_spans(args);
    if (!in) return std::unexpected(in.error());
    mask::Mapping copy;
    {
        auto session = app.state().session_mapping.read();
        copy = *session;
    }
    const auto segments = mask::segments(in->text, in->spans, copy);
    nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
    std::string masked;
    for (const mask::Segment& s : segments) {
        masked += s.placeholder ? *s.placeholder : s.text;
        pieces.push_back(s);
    }
    nlohmann::ordered_json out;
    out["segments"] = std::move(pieces);
    out["masked"] = std::move(masked);
    return out;
}

// Masks for real: new replacements are recorded in the session mapping.
Answer commit(AppHandle& app, const Args& args) {
    auto in = text_and_spans(args);
    if (!in) return std::unexpected(in.error());
    auto session = app.state().session_mapping.lock();
    return mask::mask(in->text, in->spans, *session);
}

Answer restore(AppHandle& app, const Args& args) {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    auto session = app.state().session_mapping.read();
    return mask::restore(*text, *session);
}

// A reply with the values put back, as pieces: {"text" (as written), "from" (null for text kept as
// written, "placeholder", "replacement", "unknown" or "clash"), "original" (the value put back, or
// null), "choices" (the values a clash stands for, the session's first), "own" (a placeholder a masked
// text also held)}; "restored", the text the clipboard's restore gives (mask::restore, the same pieces
// joined); and "entries", the size of the session mapping.
Answer restore_segments(AppHandle& app, const Args& args) {
    auto text = args.string("text");
    if (!text) return std::unexpected(text.error());
    std::vector<mask::RestoredPiece> pieces;
    std::size_t entries = 0;
    {
        auto session = app.state().session_mapping.lock();
        pieces = mask::restore_pieces(*text, *session);
        entries = session->entries.size();
    }
    using From = mask::RestoredPiece::From;
    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    std::string restored;
    for (const auto& p : pieces) {
        const bool back = p.from == From::Placeholder || p.from == From::Replacement;
        restored += back ? p.original : p.written;
        nlohmann::ordered_json j;
        j["text"] = p.written;
        switch (p.from) {
            case From::Kept: j["from"] = nullptr; break;
            case From::Placeholder: j["from"] = "placeholder"; break;
            case From::Replacement: j["from"] = "replacement"; break;
            case From::Unknown: j["from"] = "unknown"; break;
            case From::Clash: j["from"] = "clash"; break;
        }
        j["original"] = back ? nlohmann::ordered_json(p.original) : nlohmann::ordered_json(nullptr);
        j["choices"] = p.choices;
        j["own"] = p.own;
        segments.push_back(std::move(j));
    }
    nlohmann::ordered_json out;
    out["segments"] = std::move(segments);
    out["restored"] = std::move(restored);
    out["entries"] = entries;
    return out;
}

// The kinds as the page names them, in the core's order: [JSON name, label] pairs.
Answer kinds(AppHandle&, const Args&) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (Kind k : all_kinds()) out.push_back({kind_name(k), label(k)});
    return out;
}

// [replacement, real value] pairs in the byte order of the replacement texts.
Answer mapping(AppHandle& app, const Args&) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    auto session = app.state().session_mapping.read();
    for (const auto& [replacement, original] : session->entries) out.push_back({replacement, original});
    return out;
}

// The session mapping as the mapping view lists it: {"key", "original", "clash" (the other values
// the key stands for, from an imported mapping)}; numbered placeholders by kind in the order their
// labels first come in byte order and by number within a label ([日期2] before [日期10]), then the
// other replacements in byte order.
Answer mapping_rows(AppHandle& app, const Args&) {
    struct Row {
        std::string label;     // empty for a replacement that is no numbered placeholder
        std::uint64_t number;  // 0 when too large or not numbered
        const std::string* key;
        const std::string* original;
        const std::vector<std::string>* clash;
    };
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    auto session = app.state().session_mapping.lock();
    std::vector<Row> rows;
    rows.reserve(session->entries.size());
    for (const auto& [key, original] : session->entries) {
        Row row{"", 0, &key, &original, nullptr};
        if (auto numbered = mask::parse_numbered_key(key)) {
            row.label = std::string(label(numbered->kind));
            row.number = numbered->number;
        }
        if (auto c = session->clashes.find(key); c != session->clashes.end()) row.clash = &c->second;
        rows.push_back(row);
    }
    std::ranges::stable_sort(rows, [](const Row& a, const Row& b) {
        if (a.label.empty() != b.label.empty()) return !a.label.empty();
        if (a.label != b.label) return a.label < b.label;
        if (a.number != b.number) return a.number < b.number;
        return *a.key < *b.key;
    });
    for (const Row& r : rows) {
        nlohmann::ordered_json j;
        j["key"] = *r.key;
        j["original"] = *r.original;
        j["clash"] = r.clash ? nlohmann::ordered_json(*r.clash) : nlohmann::ordered_json::array();
        out.push_back(std::move(j));
    }
    return out;
}

// The placeholders of the session mapping that a masked text also held after they were handed out:
// a reply may hold either there, so the restore view points them out. In byte order.
Answer ambiguous_placeholders(AppHandle& app, const Args&) {
    std::vector<std::string> keys;
    {
        auto session = app.state().session_mapping.read();
        keys = session->ambiguous_placeholders();
    }
    return nlohmann::ordered_json(keys);
}

// A blank replacement, or one equal to the original, clears the user's replacement of the value.
// A replacement that restore could not tell from other text is refused and the mapping left as it
// is: see Mapping::check_custom. "text", when sent, is the text the value is masked in.
Answer set_replacement(AppHandle& app, const Args& args) {
    auto kind = args.kind("kind");
    if (!kind) return std::unexpected(kind.error());
    auto original = args.string("original");
    if (!original) return std::unexpected(original.error());
    auto replacement = args.string("replacement");
    if (!replacement) return std::unexpected(replacement.error());
    auto text = args.optional_string("text");
    if (!text) return std::unexpected(text.error());
    auto session = app.state().session_mapping.lock();
    if (auto ok = session->check_custom(*kind, *original, *replacement, text->value_or(std::string())); !ok)
        return std::unexpected(std::move(ok.error()));
    session->set_custom(*kind, *original, *replacement);
    // A replacement that begins like a placeholder is kept, but the user is told why it is unwise.
    if (const std::string_view r = utf8::trim(*replacement); mask::opens_like_placeholder(r) && r != *original)
        return nlohmann::ordered_json{{"warning", "替换文字不要用方括号开头，以免和自动编号的占位符混淆"}};
    return nullptr;
}

// An empty mapping takes the old one's place. It keeps the style the settings chose, so masking after
// a reset looks as it did before it; numbering starts again at 1.
Answer reset_session(AppHandle& app, const Args&) {
    mask::Mapping fresh;
    mask::Mapping old;
    {
        auto session = app.state().session_mapping.lock();
        fresh.style = session->style;
        old = std::exchange(*session, std::move(fresh));
        // A new start: what was saved before is not taken to stand for what is masked from now on
        // (the file may be gone); closing asks again about anything masked after this.
        app.state().mapping_on_file.lock()->clear();
    }
    return nullptr;
}

}  // namespace quorl::desktop::commands

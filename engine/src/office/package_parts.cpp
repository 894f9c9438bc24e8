// The package as a whole: which entries its relationships reach, and the content-type entries of
// parts a copy leaves out.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "office_internal.h"

namespace quorl::office {

namespace {

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// `target` read from the folder `folder` ("" or ending in "/"): "/" starts at the package root,
// "." and ".." segments are resolved; none when ".." would leave the package.
std::optional<std::string> resolve_part(std::string_view folder, std::string target) {
    std::replace(target.begin(), target.end(), '\\', '/');
    if (const std::size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
    const std::string path = target.starts_with("/") ? target.substr(1) : std::string(folder) + target;
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::string_view s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

// The value of attribute `name` in a start tag (either quote), decoded; none when it is absent.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !(tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r')) continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return unescape(tag.substr(i + 1, close - i - 1));
    }
    return std::nullopt;
}

namespace {

bool is_rels(std::string_view name) { return name.ends_with(".rels") && name.rfind("_rels/") != std::string_view::npos; }

// Calls fn(tag, part) for every relationship of the relationships part `name` (its text `xml`)
// whose target lies inside the package: the relationship's start tag (the whole element when it is
// self-closing) and the target's part name in lower case. False when the part cannot be read.
template <class Fn>
bool each_internal_target(std::string_view name, std::string_view xml, Fn&& fn) {
    if (!check_markup(xml, name)) return false;
    const NsNames r = PartNs(xml).names(Ns::Relationships);
    const auto rel = ns_rx(R"re(<{r}Relationship\b[^>]*>)re", {{'r', &r}});
    const std::string_view folder = name.substr(0, name.rfind("_rels/"));
    rel->for_each(xml, [&](const Match& m) {
        const std::string_view tag = xml.substr(m.start, m.end - m.start);
        if (tag_attribute(tag, "TargetMode") == "External") return;
        if (auto target = tag_attribute(tag, "Target"))
            if (auto path = resolve_part(folder, percent_decode(*target))) fn(m, lower_ascii(*path));
    });
    return true;
}

// The relationships part of a part: word/document.xml → word/_rels/document.xml.rels.
std::string rels_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

}  // namespace

std::vector<bool> unreferenced_entries(const std::vector<std::string>& names, const std::vector<std::string>& data) {
    std::vector<bool> out(names.size(), false);
    if (std::find(names.begin(), names.end(), "_rels/.rels") == names.end()) return out;
    std::set<std::string> reached;
    for (std::size_t i = 0; i < names.size() && i < data.size(); ++i) {
        if (!is_rels(names[i])) continue;
        // A relationships part that cannot be read leaves every reference unknown: nothing is
        // counted as unreached.
        const auto xml = xml_text(data[i]);
        if (!xml || !each_internal_target(names[i], xml->utf8, [&](const Match&, std::string path) {
                reached.insert(std::move(path));
            }))
            return std::vector<bool>(names.size(), false);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name == "[Content_Types].xml" || name.ends_with(".rels") || name.ends_with("/")) continue;
        out[i] = !reached.count(lower_ascii(name));
    }
    return out;
}

std::string drop_content_types(std::string_view xml, const std::vector<std::string>& dropped) {
    if (dropped.empty()) return std::string(xml);
    std::set<std::string> gone;
    for (const std::string& name : dropped) gone.insert("/" + lower_ascii(name));
    const NsNames c = PartNs(xml).names(Ns::ContentTypes);
    const auto override_tag = ns_rx(R"re(<{c}Override\b[^>]*/>)re", {{'c', &c}});
    return replace_all(xml, *override_tag, [&](const Captures& caps, std::string& o) {
        const std::string_view tag = group_text(xml, caps, 0);
        const auto part = tag_attribute(tag, "PartName");
        if (!part || !gone.count(lower_ascii(*part))) o += tag;
    });
}

std::string drop_relationships(std::string_view rels_name, std::string_view rels, const std::vector<std::string>& dropped) {
    if (dropped.empty() || !is_rels(rels_name)) return std::string(rels);
    std::set<std::string> gone;
    for (const std::string& name : dropped) gone.insert(lower_ascii(name));
    std::vector<std::pair<std::size_t, std::size_t>> cut;
    each_internal_target(rels_name, rels, [&](const Match& m, const std::string& path) {
        if (!gone.count(path)) return;
        // A relationship written with an end tag goes with it.
        std::size_t end = m.end;
        if (m.end >= 2 && rels[m.end - 2] != '/') {
            const std::size_t close = rels.find('>', rels.find("</", m.end));
            if (close != std::string_view::npos) end = close + 1;
        }
        cut.emplace_back(m.start, end);
    });
    std::string out;
    std::size_t copied = 0;
    for (const auto& [a, b] : cut) {
        if (a < copied) continue;
        out.append(rels.substr(copied, a - copied));
        copied = b;
    }
    out.append(rels.substr(copied));
    return out;
}

std::vector<std::size_t> with_own_parts(const std::vector<std::string>& names, const std::vector<std::string>& data,
                                        const std::vector<std::size_t>& entries) {
    if (entries.empty()) return {};
    std::set<std::size_t> out(entries.begin(), entries.end());
    std::map<std::string, std::size_t> index;  // lower-case name to entry
    for (std::size_t i = 0; i < names.size(); ++i) index.emplace(lower_ascii(names[i]), i);
    // The relationships parts of the entries, and what they point at.
    std::set<std::string> own_rels, targets;
    for (std::size_t e : entries) {
        const auto rels = index.find(lower_ascii(rels_of(names[e])));
        if (rels == index.end()) continue;
        own_rels.insert(rels->first);
        out.insert(rels->second);
        if (const auto xml = xml_text(data[rels->second]))
            each_internal_target(names[rels->second], xml->utf8, [&](const Match&, std::string path) { targets.insert(std::move(path)); });
    }
    // Those targets that another part's relationships reach too are not theirs alone.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!is_rels(names[i]) || own_rels.count(lower_ascii(names[i]))) continue;
        if (const auto xml = xml_text(data[i]))
            each_internal_target(names[i], xml->utf8, [&](const Match&, const std::string& path) { targets.erase(path); });
    }
    for (const std::string& t : targets)
        if (const auto at = index.find(t); at != index.end()) out.insert(at->second);
    return {out.begin(), out.end()};
}

}  // namespace quorl::office

// The package as a whole: which entries its relationships reach, and the content-type entries of
// parts a copy leaves out.
#include <algorithm>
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

std::vector<bool> unreferenced_entries(const std::vector<std::string>& names, const std::vector<std::string>& data) {
    std::vector<bool> out(names.size(), false);
    if (std::find(names.begin(), names.end(), "_rels/.rels") == names.end()) return out;
    std::set<std::string> reached;
    for (std::size_t i = 0; i < names.size() && i < data.size(); ++i) {
        const std::string& name = names[i];
        const std::size_t rels = name.rfind("_rels/");
        if (!name.ends_with(".rels") || rels == std::string::npos) continue;
        const std::string_view xml = data[i];
        // A relationships part that cannot be read leaves every reference unknown: nothing is
        // counted as unreached.
        if (!check_markup(xml, name)) return std::vector<bool>(names.size(), false);
        const NsNames r = PartNs(xml).names(Ns::Relationships);
        const auto rel = ns_rx(R"re(<{r}Relationship\b[^>]*>)re", {{'r', &r}});
        const std::string_view folder = std::string_view(name).substr(0, rels);
        rel->for_each(xml, [&](const Match& m) {
            const std::string_view tag = xml.substr(m.start, m.end - m.start);
            if (tag_attribute(tag, "TargetMode") == "External") return;
            if (auto target = tag_attribute(tag, "Target"))
                if (auto path = resolve_part(folder, percent_decode(*target))) reached.insert(lower_ascii(*path));
        });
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

}  // namespace quorl::office

// Applying edits to a package: the new texts of the runs and cells that the edits touch are
// spliced into copies of the part XML, every XML part is scrubbed and link-rewritten, and a new
// package is written.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "package_internal.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/ooxml.h"
#include "quorl/package_road.h"
#include "quorl/utf8.h"
#include "quorl/xml_escape.h"
#include "quorl/zip.h"
#include "node_writer.h"
#include "xml_tree.h"

namespace quorl {

using office::broken_map;

namespace {

Error broken_edits() { return Error("要写入的修改列表无效（程序内部错误）"); }

}  // namespace

Error office::broken_map(std::string_view what) {
    return Error("文档的文字映射无效（程序内部错误）：" + std::string(what));
}

Result<std::string> office::package_apply(const PackageRoad& road, FileKind kind, const std::string& text,
                                          std::span<const Edit> edits, const LinkCallback& link) {
    auto out = apply_outputs(road, kind, text, edits, link);
    if (!out) return std::unexpected(std::move(out.error()));
    return zip::zip_parts(out->entries);
}

namespace {

// The new texts of the nodes that edits overlap, by node. Each replacement goes into the first node
// its edit overlaps; later nodes lose the characters the edit covers.
Result<std::map<std::size_t, std::string>> changed_texts(const std::string& text, const std::vector<Node>& nodes,
                                                         std::span<const Edit> edits) {
    const auto off = utf8::char_starts(text);
    const std::size_t n_chars = off.size() - 1;
    if (!edits_in_order(edits, n_chars)) return std::unexpected(broken_edits());
    // A replacement that XML cannot carry would make the part ill-formed.
    for (const Edit& e : edits)
        if (!xml::chars_ok(e.text)) return fail("替换文字中含有 Office 文件不能容纳的控制字符，无法写入");
    const auto slice = [&](std::size_t a, std::size_t b) {
        return std::string_view(text).substr(off[a], off[b] - off[a]);
    };

    std::map<std::size_t, std::string> changed;
    std::vector<bool> used(edits.size(), false);
    std::size_t j = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& node = nodes[k];
        const std::size_t s = node.char_start, e = node.char_start + node.char_count;
        if (e > n_chars || s > e) return std::unexpected(broken_map("节点超出文字范围"));
        while (j < edits.size() && edits[j].end <= s) ++j;
        if (j == edits.size() || edits[j].start >= e) continue;
        std::string t;
        std::size_t p = s;
        for (std::size_t m = j; m < edits.size() && edits[m].start < e; ++m) {
            const std::size_t a = std::max(edits[m].start, s);
            if (a > p) t += slice(p, a);
            if (!used[m]) {
                t += edits[m].text;
                used[m] = true;
            }
            p = std::max(p, std::min(edits[m].end, e));
        }
        t += slice(p, e);
        changed.emplace(k, std::move(t));
    }
    return changed;
}

using office::Changed;
using office::NodeWriter;
using office::Splices;

std::unique_ptr<NodeWriter> writer_for(FileKind kind, const PackageRoad& road) {
    if (kind == FileKind::Excel) return office::excel_writer(road);
    if (kind == FileKind::Word) return office::word_writer(road);
    return std::make_unique<NodeWriter>(road);
}

// The byte ranges to replace in each part for the changed nodes (and what the kind adds), by part.
Result<Splices> part_splices(NodeWriter& writer, const PackageRoad& road, const Changed& changed) {
    Splices splices;
    for (const auto& [k, new_text] : changed) {
        const Node& node = road.nodes[k];
        const auto part = road.parts.find(node.part);
        if (part == road.parts.end() || node.byte_start > node.byte_end || node.byte_end > part->second.size())
            return std::unexpected(broken_map("节点的字节范围无效"));
        if (auto ok = writer.splice(k, new_text, splices[node.part]); !ok)
            return std::unexpected(std::move(ok.error()));
    }
    if (auto ok = writer.more(changed, splices); !ok) return std::unexpected(std::move(ok.error()));
    return splices;
}

// Every part with splices built once from its stored text (replacing one range after another in
// place would move the rest of the part each time, quadratic in a large part).
Result<std::map<std::size_t, std::string>> rebuilt_parts(const std::map<std::size_t, std::string>& parts,
                                                         std::map<std::size_t, std::vector<office::Splice>>& splices) {
    using office::Splice;
    std::map<std::size_t, std::string> rebuilt;
    for (auto& [index, list] : splices) {
        // Text set apart from its place (deleted runs, picture descriptions) has nodes out of byte
        // order; an insert comes before the replacement that starts where it stands.
        std::stable_sort(list.begin(), list.end(), [](const Splice& a, const Splice& b) {
            return std::tie(a.start, a.end) < std::tie(b.start, b.end);
        });
        const std::string& xml = parts.at(index);
        std::string out;
        out.reserve(xml.size() + 64 * list.size());
        std::size_t cursor = 0;
        for (const Splice& sp : list) {
            if (sp.start < cursor) return std::unexpected(broken_map("节点的字节范围重叠"));
            out.append(xml, cursor, sp.start - cursor);
            out += sp.text;
            cursor = sp.end;
        }
        out.append(xml, cursor);
        rebuilt.emplace(index, std::move(out));
    }
    return rebuilt;
}

// The entries of the copy: the rebuilt parts, the other parts as read, every XML part scrubbed and its
// links rewritten through `link`, in the order of the package.
Result<zip::PartList> copy_entries(FileKind kind, const PackageRoad& road, std::map<std::size_t, std::string>& rebuilt,
                                   const LinkCallback& link) {
    const auto& names = road.names;
    const auto& data = road.data;
    const auto& parts = road.parts;

    // A link answer that XML cannot carry is not written; the copy fails instead.
    bool bad_answer = false;
    const LinkCallback guarded = [&](std::string_view value) {
        std::string answer = link(value);
        if (!xml::chars_ok(answer)) {
            bad_answer = true;
            return std::string(value);
        }
        return answer;
    };

    // Entries no relationship points at carry nothing the document shows, yet may carry anything:
    // those that were not read for text are left out. So are the parts whose text cannot be read
    // (with the parts only they refer to); the relationships that point at them go too. Their
    // content types go with them.
    std::vector<bool> leave = office::unreferenced_entries(names, data);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (parts.count(i)) leave[i] = false;
    const std::vector<std::size_t> unread = office::with_own_parts(names, data, road.left_out);
    for (std::size_t i : unread) leave[i] = true;
    std::vector<std::string> dropped, unreachable;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (leave[i]) dropped.push_back(names[i]);
    for (std::size_t i : unread) unreachable.push_back(names[i]);
    // A part that holds the document's own text and that no reader read would go into the copy as it
    // is, its text never searched: the copy is refused instead.
    if (auto ok = office::check_main_parts_read(road, kind, leave); !ok) return std::unexpected(std::move(ok.error()));

    zip::PartList entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (leave[i]) continue;
        std::string xml, original;
        bool from_data = false, valid = true;
        if (auto part = rebuilt.find(i); part != rebuilt.end()) {
            xml = std::move(part->second);
        } else if (auto stored = parts.find(i); stored != parts.end()) {
            xml = stored->second;
        } else if (name.ends_with(".xml") || name.ends_with(".rels")) {
            from_data = true;
            auto read = office::xml_text(data[i]);
            valid = read.has_value();
            xml = valid ? std::move(read->utf8) : utf8::sanitize(data[i]);
            original = xml;
            if (name == "[Content_Types].xml") xml = office::drop_content_types(xml, dropped);
            if (name.ends_with(".rels")) xml = office::drop_relationships(name, xml, unreachable);
        } else {
            entries.emplace_back(name, data[i]);
            continue;
        }
        if (auto ok = office::check_markup(xml, name); !ok) return std::unexpected(std::move(ok.error()));
        // The scrub and the link rewrite read XML parts with the XML parser: one it cannot read (not
        // well-formed, or with a document type declaration) would go into the copy unread.
        if (name.ends_with(".xml") || name.ends_with(".rels"))
            if (auto tree = office::XmlTree::parse(xml, name); !tree) return std::unexpected(std::move(tree.error()));
        office::LimitWatch watch;
        std::string written = office::rewrite_links(name, office::scrub_part(name, xml), guarded);
        if (!watch.check(name)) return fail(name + " 的结构过于复杂，无法完整处理");
        if (bad_answer) return fail(name + " 中链接的替换文字含有 Office 文件不能容纳的控制字符，无法写入");
        // A part that nothing changed keeps its bytes (also one in another encoding, or damaged);
        // a changed part is written in the encoding it was read in (a damaged one as the repaired
        // UTF-8 text).
        if (from_data && written == original) entries.emplace_back(name, data[i]);
        else
            entries.emplace_back(name,
                                 valid ? office::in_encoding_of(data[i], std::move(written)) : std::move(written));
    }
    return entries;
}

}  // namespace

Result<office::Applied> office::apply_outputs(const PackageRoad& road, FileKind kind, const std::string& text,
                                              std::span<const Edit> edits, const LinkCallback& link) {
    auto changed = changed_texts(text, road.nodes, edits);
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (road.names.size() != road.data.size()) return std::unexpected(broken_map("条目名称与内容数目不同"));

    const auto writer = writer_for(kind, road);
    auto splices = part_splices(*writer, road, *changed);
    if (!splices) return std::unexpected(std::move(splices.error()));
    auto rebuilt = rebuilt_parts(road.parts, *splices);
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    if (auto ok = writer->finish(*changed, *rebuilt); !ok) return std::unexpected(std::move(ok.error()));

    auto entries = copy_entries(kind, road, *rebuilt, link);
    if (!entries) return std::unexpected(std::move(entries.error()));
    office::Applied out{std::move(*entries), {}};
    for (std::size_t i : road.left_out) out.left_out.push_back(road.names[i]);
    return out;
}

}  // namespace quorl

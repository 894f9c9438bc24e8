// Masked and restored copies of packages: the link callbacks that carry the body's replacements
// into link targets, field instructions and tooltips, and around them the work on the whole
// package: embedded packages masked and restored with the document, embedded objects that cannot be
// checked emptied, preview pictures and the thumbnail dropped, and the final sweep of every entry.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_internal.h"
#include "package.h"
#include "pictures.h"
#include "sweep.h"
#include "text_forms.h"
#include "xml_tree.h"
#include "quorl/char_text.h"
#include "quorl/mask.h"
#include "quorl/mapping.h"
#include "quorl/copies.h"
#include "quorl/file_kind.h"
#include "quorl/copy_edits.h"
#include "quorl/package_road.h"
#include "quorl/utf8.h"
#include "quorl/zip.h"

namespace quorl {

namespace {

using office::ValueSeeker;

// Replaces every occurrence of `from` in `text` by `to`, left to right, without overlaps.
void replace_every(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) {
        out.append(text, copied, at - copied);
        out += to;
        copied = at + from.size();
    }
    if (copied == 0) return;
    out.append(text, copied);
    text = std::move(out);
}

// Embedded packages inside embedded packages are followed this deep; deeper ones are emptied.
constexpr int kMaxDepth = 4;

// One package of an export: the document itself or an Office package embedded in it (at any
// depth), with what is masked in it and what becomes of its embedded objects.
struct Package {
    FileKind kind = FileKind::Word;
    const std::string* text = nullptr;             // its document text
    const PackageRoad* package = nullptr;          // its road
    std::unique_ptr<office::OpenedPackage> owned;  // an embedded package, opened
    std::string where;                             // the embedded package's entry, for messages ("" for the document)
    std::vector<Span> spans;
    std::vector<Edit> edits;
    std::map<std::size_t, std::unique_ptr<Package>> children;  // embedded packages, by entry index
    std::set<std::size_t> emptied;                             // embedded objects that cannot be checked
    zip::PartList entries;                                     // the written entries, before the archive
    std::set<std::string> found_binary;                        // binary entries whose text detection found a value in

    const PackageRoad& road() const { return *package; }
};

std::string place_name(const std::string& where, std::string_view name) {
    return where.empty() ? std::string(name) : where + " 里的 " + std::string(name);
}

// What the copy left out, for the notices.
struct LeftOut {
    std::vector<std::string> emptied, previews, pictures, unread, macros, media, binaries;
    std::vector<std::string> painted, undecodable, unrecognised;  // pictures

    static std::string names(const std::vector<std::string>& list) {
        std::string out;
        for (std::size_t i = 0; i < list.size() && i < 5; ++i) out += (i ? "、" : "") + list[i];
        if (list.size() > 5) out += " 等";
        return out;
    }
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        if (!emptied.empty())
            out.push_back("副本里清空了 " + std::to_string(emptied.size()) + " 个无法检查的嵌入对象：" +
                          names(emptied));
        if (!previews.empty())
            out.push_back("副本里 " + std::to_string(previews.size()) + " 个嵌入对象的预览图换成了空白图片：" +
                          names(previews));
        if (!unread.empty())
            out.push_back("副本里去掉了 " + std::to_string(unread.size()) +
                          " 个无法读取的数据部件（文档本身不受影响）：" + names(unread));
        if (!pictures.empty())
            out.push_back("副本里 " + std::to_string(pictures.size()) + " 张图片含有要隐藏的文字，换成了空白图片：" +
                          names(pictures));
        if (!painted.empty())
            out.push_back("副本里 " + std::to_string(painted.size()) + " 张图片中要隐藏的文字已涂黑：" +
                          names(painted));
        if (!undecodable.empty())
            out.push_back("副本里 " + std::to_string(undecodable.size()) +
                          " 张无法识别文字的图片（EMF、WMF、SVG 等矢量图或已损坏的图片）换成了同样大小的空白图片：" +
                          names(undecodable));
        if (!unrecognised.empty())
            out.push_back("副本里 " + std::to_string(unrecognised.size()) +
                          " 张图片没有经过文字识别（识别模型还没加载好），换成了空白图片：" + names(unrecognised));
        if (!macros.empty())
            out.push_back("副本里去掉了宏（VBA 工程，其中的代码和注释可能含有要隐藏的内容）：" + names(macros));
        if (!media.empty())
            out.push_back("副本里去掉了 " + std::to_string(media.size()) +
                          " 个图片或音视频文件的元数据（作者、标题、拍摄信息等）：" + names(media));
        if (!binaries.empty())
            out.push_back("副本里清空了 " + std::to_string(binaries.size()) +
                          " 个含有要隐藏内容的二进制部件（无法改写）：" + names(binaries));
        return out;
    }
};

// Opens the embedded objects of `pkg`: Office packages become children. For a masked copy (a
// `detect` given) each is detected, and every other object is to be emptied; a restored copy leaves
// other objects as they are.
Result<void> open_embedded(Package& pkg, const DetectEmbedded* detect, int depth) {
    const PackageRoad& road = pkg.road();
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        if (!office::is_embedded_object(road.names[i], road.data[i])) continue;
        const auto kind = depth < kMaxDepth ? office::package_kind(road.data[i]) : std::nullopt;
        auto opened = kind ? office::open_package(*kind, road.data[i], nullptr, {}) : fail("");
        if (!opened) {
            if (detect) pkg.emptied.insert(i);
            continue;
        }
        auto child = std::make_unique<Package>();
        child->owned = std::make_unique<office::OpenedPackage>(std::move(*opened));
        child->kind = *kind;
        child->text = &child->owned->text;
        child->package = &child->owned->road;
        child->where = place_name(pkg.where, road.names[i]);
        if (detect) {
            auto spans = (*detect)(*child->text);
            if (!spans)
                return std::unexpected(std::move(spans.error()).context("检查嵌入的 " + child->where + " 时出错"));
            child->spans = std::move(*spans);
        }
        if (auto nested = open_embedded(*child, detect, depth + 1); !nested) return nested;
        pkg.children.emplace(i, std::move(child));
    }
    return {};
}

template <class Fn>
void each_package(Package& pkg, Fn&& fn) {
    fn(pkg);
    for (auto& [i, child] : pkg.children) each_package(*child, fn);
}

// Writes every package of the export with its edits: the entries of each.
Result<void> apply_packages(Package& root, const LinkCallback& link, LeftOut& left_out) {
    std::optional<Error> error;
    each_package(root, [&](Package& pkg) {
        if (error) return;
        auto out = office::apply_outputs(pkg.road(), pkg.kind, *pkg.text, pkg.edits, link);
        if (!out) {
            error = std::move(out.error());
            if (!pkg.where.empty()) error->context("嵌入的 " + pkg.where);
            return;
        }
        pkg.entries = std::move(out->entries);
        for (const std::string& name : out->left_out) left_out.unread.push_back(place_name(pkg.where, name));
    });
    if (error) return std::unexpected(std::move(*error));
    return {};
}

// The binary parts of one package of a masked copy, before anything is searched: the macro project
// removed, and the metadata of pictures and media files stripped.
void prepare_binaries(Package& pkg, LeftOut& left_out) {
    zip::PartList& entries = pkg.entries;
    // Pictures: painted where a masked value stands in their text; those that cannot be decoded or
    // were not recognised replaced by blanks of the same size.
    // (The preview pictures of embedded objects are blanked with their objects, in finish_package.)
    const PackageRoad& road = pkg.road();
    std::set<std::size_t> objects;
    for (std::size_t k = 0; k < entries.size(); ++k)
        if (office::is_embedded_object(entries[k].first, entries[k].second)) objects.insert(k);
    const std::set<std::size_t> previews = office::preview_pictures(entries, objects);
    for (const PackagePicture& pic : road.pictures) {
        const std::string& name = road.names[pic.entry];
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
        if (entry == entries.end()) continue;  // left out of the copy
        if (previews.contains(static_cast<std::size_t>(entry - entries.begin()))) continue;
        std::string& bytes = entry->second;
        const std::string where = place_name(pkg.where, name);
        if (pic.state == PackagePicture::State::Read) {
            std::vector<std::pair<std::size_t, std::size_t>> ranges;
            const std::size_t a = pic.char_start, b = pic.char_start + pic.char_count;
            for (const Edit& e : pkg.edits)
                if (e.start < b && e.end > a) ranges.emplace_back(std::max(e.start, a) - a, std::min(e.end, b) - a);
            if (ranges.empty()) continue;
            std::size_t painted = 0;
            if (auto out = office::paint_picture(pic, name, bytes, ranges, &painted)) {
                bytes = std::move(*out);
                left_out.painted.push_back(where + "（" + std::to_string(painted) + " 处）");
                continue;
            }
        }
        bytes = office::blank_of_same_size(name, bytes).value_or(std::string());
        (pic.state == PackagePicture::State::NotRead ? left_out.unrecognised : left_out.undecodable).push_back(where);
    }

    const std::vector<std::string> macros = office::macro_parts(entries);
    if (!macros.empty()) {
        office::remove_parts(entries, macros);
        left_out.macros.push_back(place_name(pkg.where, macros.front()));
    }
    for (auto& [name, bytes] : entries) {
        // (The thumbnail goes whole, in finish_package.)
        if (office::is_xml_entry(name, bytes) || office::is_embedded_object(name, bytes) ||
            name.starts_with("docProps/thumbnail."))
            continue;
        if (auto stripped = office::strip_metadata(bytes)) {
            bytes = std::move(*stripped);
            left_out.media.push_back(place_name(pkg.where, name));
        }
    }
}

// Records every text the final sweep reads (office::sweep_xml asks its seeker about each: text
// nodes alone and across runs, attribute values, comments, each in every decoded form), with the
// values already known replaced, for detection to read. Nothing is found, so the sweep it serves
// changes nothing.
class TextRecorder final : public office::Seeker {
public:
    TextRecorder(const ValueSeeker& known, const std::unordered_set<std::string>& seen) : known_(known), seen_(seen) {}

    void find(std::string_view text, std::vector<office::Found>& out) const override {
        std::vector<office::Found> found;
        known_.find(text, found);
        record(found.empty() ? std::string(text) : office::replaced_text(text, found));
        // What the known values would be replaced by, so that the texts read after it are those of
        // the real sweep.
        out.insert(out.end(), found.begin(), found.end());
    }
    bool empty() const override { return false; }

    // A text read apart from any XML (a binary part's strings, a plain text entry).
    void record(std::string text) const {
        const std::string_view t = utf8::trim(text);
        if (t.empty() || !worth_reading(t) || seen_.contains(std::string(t))) return;
        if (texts_.insert(std::string(t)).second) {
            joined_ += t;
            joined_ += "\n\n";
        }
    }
    std::string& joined() { return joined_; }

private:
    // Texts that cannot hold a value: a single ASCII token without a long number or an "@" (names of
    // styles and fonts, measures, identifiers, colours).
    static bool worth_reading(std::string_view t) {
        bool ascii = true, space = false, at = false, hex_only = true, letters = false;
        std::size_t digits = 0, longest = 0;
        for (char c : t) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80) ascii = false;
            if (c == ' ') space = true;
            if (c == '@') at = true;
            digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
            longest = std::max(longest, digits);
            const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            letters |= hex_letter;
            if (!(hex_letter || (c >= '0' && c <= '9') || c == '-' || c == '{' || c == '}')) hex_only = false;
        }
        if (!ascii) return true;
        // Identifiers of the markup: GUIDs, revision and paragraph ids, hashes in hexadecimal.
        if (hex_only && letters) return false;
        return at || longest >= 5 || (space && t.size() >= 5);
    }

    const ValueSeeker& known_;
    const std::unordered_set<std::string>& seen_;
    mutable std::unordered_set<std::string> texts_;
    mutable std::string joined_;
};

// True for a text shaped like a placeholder or a piece of one.
bool looks_placeholder(std::string_view value) {
    for (std::string_view bracket : {"[", "]", "【", "】", "［", "］"})
        if (value.find(bracket) != std::string_view::npos) return true;
    return false;
}

// The extended properties without the name and version of the program that saved the file (a
// version number reads as an address to detection, and names nobody).
std::string without_program_names(std::string_view name, std::string_view xml) {
    if (name != "docProps/app.xml") return std::string(xml);
    const auto tree = office::XmlTree::parse(xml, name);
    if (!tree) return std::string(xml);
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    office::for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
        const std::string_view local = office::local_name(n.name());
        const bool program = n.type() == pugi::node_element && (local == "Application" || local == "AppVersion");
        if (program) cuts.emplace_back(tree->start(n), tree->end(n));
        return !program && n.type() == pugi::node_element;
    });
    return office::cut_out(xml, cuts);
}

// Detection over everything the copy still holds: every text the final sweep reads in every entry
// of every package of the export (and the strings of binary parts), apart from what the masked
// document texts already show (the user saw it there and chose). A value found there that the
// export did not mask gets its replacement from the mapping and joins `pairs`, for the sweep to
// replace wherever it stands. Values of one character, short numbers and placeholders are left.
// `values`: the export's value seeker; the values of `pairs` join it before the texts are read.
Result<void> detect_remaining(Package& root, ValueSeeker::Pairs& pairs, ValueSeeker& values,
                              const DetectEmbedded& detect, mask::Mapping& mapping) {
    std::string shown;  // the masked texts of the export, for "the user saw it"
    std::unordered_set<std::string> seen;
    each_package(root, [&](Package& pkg) {
        std::string masked;
        {
            // The text with the export's edits applied (edits in order, as mask_export gives them).
            const std::string& text = *pkg.text;
            const auto starts = utf8::char_starts(text);
            std::size_t at = 0;
            for (const Edit& e : pkg.edits) {
                if (e.start < at || e.end + 1 >= starts.size() + 1 || e.end < e.start) continue;
                masked.append(text, starts[at], starts[e.start] - starts[at]);
                masked += e.text;
                at = e.end;
            }
            masked.append(text, starts[at], std::string::npos);
        }
        std::size_t from = 0;
        for (std::size_t i = 0; i <= masked.size(); ++i) {
            if (i < masked.size() && masked[i] != '\n' && masked[i] != '\t') continue;
            const std::string_view piece = utf8::trim(std::string_view(masked).substr(from, i - from));
            if (!piece.empty()) seen.emplace(piece);
            from = i + 1;
        }
        shown += masked;
        shown += '\n';
    });
    std::set<std::string> known_values;
    for (const auto& p : pairs) known_values.insert(p.first);
    // The values detection finds in `text` that the export has not masked and the user has not seen,
    // with their kinds. Detection reads the text in pieces of about a megabyte, cut between texts.
    const auto hidden_values = [&](const std::string& text) -> Result<std::vector<std::pair<std::string, Kind>>> {
        std::vector<std::pair<std::string, Kind>> out;
        constexpr std::size_t kPiece = 1 << 20;
        for (std::size_t from = 0; from < text.size();) {
            std::size_t to = std::min(text.size(), from + kPiece);
            if (to < text.size()) {
                const std::size_t cut = text.rfind("\n\n", to);
                if (cut != std::string::npos && cut > from) to = cut + 2;
            }
            const std::string piece = text.substr(from, to - from);
            from = to;
            auto spans = detect(piece);
            if (!spans) return std::unexpected(std::move(spans.error()).context("检查副本中的其余文字时出错"));
            const CharText ct(piece);
            for (const Span& s : *spans) {
                if (s.start >= s.end || s.end > ct.size()) continue;
                std::string value(utf8::trim(ct.slice(s.start, s.end)));
                if (!ValueSeeker::searched(value) || known_values.contains(value) || looks_placeholder(value)) continue;
                if (shown.find(value) != std::string::npos) continue;
                out.emplace_back(std::move(value), s.kind);
            }
        }
        return out;
    };

    if (auto added = values.add(pairs); !added) return std::unexpected(std::move(added.error()));
    TextRecorder recorder(values, seen);
    std::vector<std::pair<Package*, std::string>> binaries;  // binary entries that may hold text
    each_package(root, [&](Package& pkg) {
        for (const auto& [name, bytes] : pkg.entries) {
            if (office::is_embedded_object(name, bytes) || name.starts_with("docProps/thumbnail.")) continue;
            if (office::is_xml_entry(name, bytes)) {
                if (auto read = office::xml_text(bytes)) {
                    (void)office::sweep_xml(name, without_program_names(name, read->utf8), recorder);
                    continue;
                }
            }
            if (utf8::is_valid(bytes) && bytes.find('\0') == std::string::npos) {
                std::vector<office::Found> ignored;
                recorder.find(bytes, ignored);
                for (const auto& form : office::decoded_forms(bytes)) recorder.record(form.text);
                continue;
            }
            // Pictures and media are recognised, re-encoded or stripped of their metadata; their
            // compressed data spells nothing but chance characters.
            if (!office::is_picture(name) && !office::blank_picture(bytes) && !office::is_media(bytes) &&
                !office::is_font(name))
                binaries.emplace_back(&pkg, name);
        }
    });
    if (!recorder.joined().empty()) {
        auto found = hidden_values(recorder.joined());
        if (!found) return std::unexpected(std::move(found.error()));
        for (auto& [value, kind] : *found) {
            if (!known_values.insert(value).second) continue;
            const std::string replacement = mapping.placeholder(kind, value);
            pairs.emplace_back(std::move(value), replacement);
        }
    }
    // A binary part cannot be rewritten: one whose text holds a value is emptied (finish_package).
    for (auto& [pkg, name] : binaries) {
        const auto at =
            std::find_if(pkg->entries.begin(), pkg->entries.end(), [&](const auto& e) { return e.first == name; });
        if (at == pkg->entries.end()) continue;
        auto found = hidden_values(office::binary_strings(at->second));
        if (!found) return std::unexpected(std::move(found.error()));
        if (!found->empty()) pkg->found_binary.insert(name);
    }
    return {};
}

// Marks the workbook of an Excel package to recalculate when it is opened.
Result<void> recalculate_workbook(const PackageRoad& road, zip::PartList& entries) {
    for (const auto& [kind, index] : office::xlsx_part_kinds(road)) {
        if (kind != office::XlPart::Workbook) continue;
        for (auto& [name, bytes] : entries) {
            if (name != road.names[index]) continue;
            const auto read = office::xml_text(bytes);
            if (!read) return fail(name + " 无法读取，没有生成副本");
            auto marked = office::recalculate_on_load(read->utf8, name);
            if (!marked) return std::unexpected(std::move(marked.error()));
            bytes = office::xml_bytes(*read, *marked);
        }
    }
    return {};
}

// The last steps of one package of a copy, its embedded packages' first: their bytes in place,
// objects that cannot be checked emptied, preview pictures blanked, every entry swept, the
// thumbnail dropped, the archive written.
Result<std::string> finish_package(Package& pkg, const office::Seeker& seeker, const ValueSeeker* values,
                                   LeftOut& left_out) {
    zip::PartList& entries = pkg.entries;
    // The written entries by name: the writer leaves out entries no relationship reaches, so the
    // document's entry indices do not index them.
    std::map<std::string_view, std::size_t> written;
    for (std::size_t k = 0; k < entries.size(); ++k) written.emplace(entries[k].first, k);
    const auto entry_of = [&](std::size_t doc_index) -> std::optional<std::size_t> {
        const auto at = written.find(pkg.road().names[doc_index]);
        if (at == written.end()) return std::nullopt;
        return at->second;
    };
    std::set<std::size_t> objects;
    for (auto& [i, child] : pkg.children) {
        const auto k = entry_of(i);
        if (!k) continue;  // left out of the copy
        auto bytes = finish_package(*child, seeker, values, left_out);
        if (!bytes) return bytes;
        entries[*k].second = std::move(*bytes);
        objects.insert(*k);
    }
    for (std::size_t i : pkg.emptied) {
        const auto k = entry_of(i);
        if (!k) continue;
        entries[*k].second = office::emptied_object(entries[*k].second);
        left_out.emptied.push_back(place_name(pkg.where, entries[*k].first));
        objects.insert(*k);
    }
    std::set<std::size_t> blanked;
    if (values) {
        for (std::size_t i : office::preview_pictures(entries, objects)) {
            if (objects.contains(i)) continue;
            auto blank = office::blank_picture(entries[i].second);
            if (!blank)
                return fail("无法清除嵌入对象的预览图 " + place_name(pkg.where, entries[i].first) + "，没有生成副本");
            entries[i].second = std::move(*blank);
            left_out.previews.push_back(place_name(pkg.where, entries[i].first));
            blanked.insert(i);
        }
    }
    bool dropped_results = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto& [name, bytes] = entries[i];
        if (objects.contains(i) || blanked.contains(i) || name.starts_with("docProps/thumbnail.")) continue;
        if (office::is_xml_entry(name, bytes)) {
            if (auto read = office::xml_text(bytes)) {
                auto swept = office::sweep_xml(name, read->utf8, seeker, &dropped_results);
                if (!swept) {
                    if (pkg.where.empty()) return std::unexpected(std::move(swept.error()));
                    return std::unexpected(std::move(swept.error()).context("嵌入的 " + pkg.where));
                }
                if (*swept) bytes = office::xml_bytes(*read, **swept);
                continue;
            }
        }
        // Other text (plain UTF-8 without NUL bytes) gets what is found replaced where it stands.
        if (utf8::is_valid(bytes) && bytes.find('\0') == std::string::npos) {
            std::vector<office::Found> found;
            seeker.find(bytes, found);
            if (!found.empty()) bytes = office::replaced_text(bytes, found);
            continue;
        }
        // Restored copies hold real values by design: their binary data is not searched.
        if (!values) continue;
        // Binary data cannot be rewritten: a picture that holds a value is blanked, anything else
        // emptied (a compound file left as an empty one, so that the part stays what its type says).
        std::string value;
        if (!values->in_binary(bytes, &value) && !pkg.found_binary.contains(name)) continue;
        if (office::is_picture(name) || office::blank_picture(bytes)) {
            if (auto blank = office::blank_picture(bytes)) {
                bytes = std::move(*blank);
                left_out.pictures.push_back(place_name(pkg.where, name));
                continue;
            }
        }
        bytes = office::emptied_object(bytes);
        left_out.binaries.push_back(place_name(pkg.where, name));
    }
    // Formula cells that lost a cached result show nothing until the workbook recalculates.
    if (dropped_results && pkg.kind == FileKind::Excel)
        if (auto ok = recalculate_workbook(pkg.road(), entries); !ok) return std::unexpected(std::move(ok.error()));
    office::drop_thumbnail(entries);
    return zip::zip_parts(entries);
}

}  // namespace

Result<office::MaskedPackage> office::package_masked(const PackageRoad& road, FileKind kind, const std::string& text,
                                                     std::span<const Span> spans, mask::Mapping& mapping,
                                                     const CopyDetection& detection) {
    Package root;
    root.kind = kind;
    root.text = &text;
    root.package = &road;
    root.spans.assign(spans.begin(), spans.end());
    if (auto opened = open_embedded(root, &detection.text, 1); !opened)
        return std::unexpected(std::move(opened.error()));

    // The edits of every package of the export, in reading order: the document's first, then each
    // embedded package's.
    std::vector<office::MaskTarget> targets;
    each_package(root, [&](Package& pkg) {
        targets.push_back(office::MaskTarget{*pkg.text, pkg.road().revision_cuts, std::move(pkg.spans), {}});
    });
    // The export's value seeker, built here once and grown by what the links mask and what
    // detection finds in the rest of the copy.
    auto values = office::mask_export(targets, mapping);
    if (!values) return std::unexpected(std::move(values.error()));
    ValueSeeker::Pairs pairs;
    {
        auto target = targets.begin();
        each_package(root, [&](Package& pkg) {
            pkg.edits = std::move(target++->edits);
            const CharText ct(*pkg.text);
            for (const Edit& e : pkg.edits) pairs.emplace_back(ct.slice(e.start, e.end), e.text);
        });
    }

    // The values masked in the export, longest first, for the links.
    std::vector<std::pair<std::string, std::string>> known;
    for (const auto& p : pairs)
        if (utf8::char_count(p.first) >= 2) known.push_back(p);
    std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) {
        return utf8::char_count(a.first) > utf8::char_count(b.first);
    });
    known.erase(std::unique(known.begin(), known.end()), known.end());
    const LinkCallback link = [&](std::string_view value) {
        std::string t(value);
        for (const auto& [from, to] : known)
            if (t.find(from) != std::string::npos) replace_every(t, from, to);
        const CharText ct(t);
        const std::vector<Span> hits = detection.link(ct);
        if (hits.empty()) return t;
        std::string masked = mask::mask(t, hits, mapping);
        // What the links masked is swept for too.
        for (const Span& s : hits) {
            if (s.start >= s.end || s.end > ct.size()) continue;
            const std::string original = ct.slice(s.start, s.end);
            if (const auto replacement = mapping.looked_up(s.kind, original))
                pairs.emplace_back(original, std::string(*replacement));
        }
        return masked;
    };

    LeftOut left_out;
    if (auto applied = apply_packages(root, link, left_out); !applied)
        return std::unexpected(std::move(applied.error()));
    each_package(root, [&](Package& pkg) { prepare_binaries(pkg, left_out); });
    if (auto found = detect_remaining(root, pairs, *values, detection.text, mapping); !found)
        return std::unexpected(std::move(found.error()));
    if (auto added = values->add(pairs, true); !added) return std::unexpected(std::move(added.error()));
    auto bytes = finish_package(root, *values, &*values, left_out);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return office::MaskedPackage{std::move(*bytes), left_out.notices(), std::move(root.edits)};
}

Result<RestoredCopy> office::package_restored(const PackageRoad& road, FileKind kind, const std::string& text,
                                              const mask::Mapping& mapping) {
    // Embedded packages are restored with the document; other objects stay as they are.
    Package root;
    root.kind = kind;
    root.text = &text;
    root.package = &road;
    (void)open_embedded(root, nullptr, 1);  // never fails without detection
    std::size_t count = 0;
    each_package(root, [&](Package& pkg) {
        pkg.edits = office::restore_edits(*pkg.text, mapping);
        count += pkg.edits.size();
    });
    const LinkCallback link = [&](std::string_view value) { return mask::restore(value, mapping); };
    LeftOut left_out;
    if (auto applied = apply_packages(root, link, left_out); !applied)
        return std::unexpected(std::move(applied.error()));

    const office::PlaceholderSeeker seeker(mapping);
    auto bytes = finish_package(root, seeker, nullptr, left_out);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return RestoredCopy{std::move(*bytes), count};
}

}  // namespace quorl

// The package as a whole: which entries its relationships reach, and the content-type entries of
// parts a copy leaves out.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "package_internal.h"
#include "sweep.h"
#include "xml_tree.h"

namespace quorl::office {

// `target` read from the folder `folder` ("" or ending in "/"): "/" starts at the package root,
// "." and ".." segments are resolved; none when ".." would leave the package.
std::optional<std::string> resolve_part(std::string_view folder, std::string target) {
    // Backslashes are turned into forward slashes first, so a target written with Windows
    // separators splits into the same segments.
    std::replace(target.begin(), target.end(), '\\', '/');
    // Anything from '#' onward is dropped, so "media/a.png#x" resolves like "media/a.png".
    if (const std::size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
    // A leading "/" drops the folder and starts at the package root; otherwise the folder is
    // prefixed. For example, folder "word/" and target "../media/a.png" give
    // "word/../media/a.png", which the loop below turns into "media/a.png".
    const std::string path = target.starts_with("/") ? target.substr(1) : std::string(folder) + target;
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    // Walks the path one segment at a time. An empty segment (from "//", a leading "/" or a
    // trailing "/") and a "." segment add nothing.
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            // A ".." with nothing left to pop would climb above the package root. For example,
            // folder "" and target "../x" give none.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        // The last segment has no slash after it. It was already handled above, so the loop stops
        // here.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    // The kept segments are joined with single slashes and no leading slash, the form in which
    // package entry names are compared.
    for (std::string_view s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

// The value of attribute `name` in a start tag (either quote), decoded; none when it is absent.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name) {
    // Tries each place where `name` occurs, so an earlier match inside another word does not end
    // the search.
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // The name must follow whitespace. This rejects a match that is the tail of a longer
        // attribute name, and position 0, which in a start tag holds '<'.
        if (at == 0 || !(tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r'))
            continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        // After optional whitespace an '=' must follow. If not, this was only a prefix of a longer
        // name (such as "Idx" when looking for "Id"), and the search moves on.
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r')) ++i;
        // The value may be quoted with either " or '. Anything else is not taken as a value of
        // this attribute.
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        // The closing quote must be the same character as the opening one, so the other quote kind
        // may appear inside the value.
        const std::size_t close = tag.find(tag[i], i + 1);
        // An unclosed value ends the search with none rather than trying later occurrences.
        if (close == std::string_view::npos) return std::nullopt;
        // The raw text between the quotes may hold entity references, which unescape decodes.
        return unescape(tag.substr(i + 1, close - i - 1));
    }
    return std::nullopt;
}

namespace {

// Both tests are needed: the name must end in ".rels" and contain a "_rels/" folder. This matches
// "_rels/.rels" and "word/_rels/document.xml.rels".
bool is_rels(std::string_view name) {
    return name.ends_with(".rels") && name.rfind("_rels/") != std::string_view::npos;
}

// Calls fn(tree, relationship, part) for every relationship of the relationships part `name` (its
// text `xml`) whose target lies inside the package, with the target's part name as written (part
// names compare ignoring letter case). False when the part cannot be read.
template <class Fn>
bool each_internal_target(std::string_view name, std::string_view xml, Fn&& fn) {
    // The markup is checked before parsing. A part that fails either step yields false, and fn is
    // never called.
    if (!check_markup(xml, name)) return false;
    const auto tree = XmlTree::parse(xml, name);
    if (!tree) return false;
    // The folder that targets are relative to is the part's own folder, the text before "_rels/".
    // "word/_rels/document.xml.rels" gives "word/", and "_rels/.rels" gives "".
    const std::string_view folder = name.substr(0, name.rfind("_rels/"));
    for (const Relationship& r : relationships(*tree)) {
        // External relationships and relationships without a target are never passed to fn.
        if (r.external() || !r.has_target) continue;
        // Targets are percent-decoded before resolving. A target that resolves above the root is
        // skipped silently.
        if (auto path = resolve_part(folder, percent_decode(r.target))) fn(*tree, r, std::move(*path));
    }
    return true;
}

// The relationships part of a part: word/document.xml → word/_rels/document.xml.rels.
std::string rels_of(std::string_view part) {
    // A part with no folder gets "_rels/" at the package root: "document.xml" gives
    // "_rels/document.xml.rels".
    const std::size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

}  // namespace

// Returns one flag per entry of `names`. True marks an entry that no relationships part points at.
std::vector<bool> unreferenced_entries(const std::vector<std::string>& names, const std::vector<std::string>& data) {
    std::vector<bool> out(names.size(), false);
    // Without the root relationships part, reachability means nothing, and every flag stays false.
    if (std::find(names.begin(), names.end(), "_rels/.rels") == names.end()) return out;
    std::set<std::string> reached;
    // Any relationships part counts, including one that belongs to an unreached part. "Reached" is
    // therefore not followed in a chain from the root.
    for (std::size_t i = 0; i < names.size() && i < data.size(); ++i) {
        if (!is_rels(names[i])) continue;
        // A relationships part that cannot be read leaves every reference unknown: nothing is
        // counted as unreached.
        const auto xml = xml_text(data[i]);
        // A failure from either xml_text or each_internal_target discards all that was gathered.
        if (!xml || !each_internal_target(names[i], xml->utf8,
                                          [&](const XmlTree&, const Relationship&, const std::string& path) {
                                              // Paths are lower-cased so that the match against
                                              // entry names ignores letter case.
                                              reached.insert(ascii_lower(path));
                                          }))
            return std::vector<bool>(names.size(), false);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The content-types list, every ".rels" part and folder entries are never flagged. They
        // are not parts that relationships point at.
        if (name == "[Content_Types].xml" || name.ends_with(".rels") || name.ends_with("/")) continue;
        // An entry is flagged when no resolved target equals its lower-cased name. For example,
        // "word/media/old.png", named by no relationship, is flagged.
        out[i] = !reached.count(ascii_lower(name));
    }
    return out;
}

std::string drop_content_types(std::string_view xml, const std::vector<std::string>& dropped) {
    // With nothing to drop, the text comes back unchanged without being parsed.
    if (dropped.empty()) return std::string(xml);
    std::set<std::string> gone;
    // Override PartName values begin with "/", while entry names do not, so the slash is added
    // before comparing. Case is folded on both sides.
    for (const std::string& name : dropped) gone.insert("/" + ascii_lower(name));
    const auto tree = XmlTree::parse(xml, "[Content_Types].xml");
    // If the list cannot be parsed, it is returned unchanged rather than risking a broken edit.
    if (!tree) return std::string(xml);
    std::vector<std::pair<std::size_t, std::size_t>> cut;
    // Only Override elements are ever cut. Default elements, which map an extension to a type, are
    // left even when no remaining part uses that extension.
    for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
        if (!is_element(n, Ns::ContentTypes, "Override")) return n.type() == pugi::node_element;
        // Records the byte span of the whole element in the source text. The original text is then
        // edited by ranges and not rewritten from the tree.
        if (gone.count(ascii_lower(n.attribute("PartName").value()))) cut.emplace_back(tree->start(n), tree->end(n));
        return false;
    });
    return cut_out(xml, cut);
}

std::string drop_relationships(std::string_view rels_name, std::string_view rels,
                               const std::vector<std::string>& dropped) {
    // Only a relationships part is edited. Any other name, or an empty drop list, returns the text
    // as given.
    if (dropped.empty() || !is_rels(rels_name)) return std::string(rels);
    std::set<std::string> gone;
    // Resolved targets carry no leading slash, so the names are only lower-cased here, unlike in
    // drop_content_types.
    for (const std::string& name : dropped) gone.insert(ascii_lower(name));
    std::vector<std::pair<std::size_t, std::size_t>> cut;
    // If the part cannot be read, no callback runs and `cut` stays empty, so the text comes back
    // unchanged. External relationships are never removed.
    each_internal_target(rels_name, rels, [&](const XmlTree& tree, const Relationship& r, const std::string& path) {
        // A relationship written with an end tag goes whole.
        if (gone.count(ascii_lower(path))) cut.emplace_back(tree.start(r.element), tree.end(r.element));
    });
    return cut_out(rels, cut);
}

// Grows `entries` by each one's relationships part, plus those parts that only those relationships
// point at. The result is sorted and has no duplicates.
std::vector<std::size_t> with_own_parts(const std::vector<std::string>& names, const std::vector<std::string>& data,
                                        const std::vector<std::size_t>& entries) {
    if (entries.empty()) return {};
    std::set<std::size_t> out(entries.begin(), entries.end());
    // On names that differ only in case, emplace keeps the first entry.
    std::map<std::string, std::size_t> index;  // lower-case name to entry
    for (std::size_t i = 0; i < names.size(); ++i) index.emplace(ascii_lower(names[i]), i);
    // The relationships parts of the entries, and what they point at.
    std::set<std::string> own_rels, targets;
    for (std::size_t e : entries) {
        // Finds each entry's relationships part by its expected name, ignoring case. An entry
        // without one adds nothing.
        const auto rels = index.find(ascii_lower(rels_of(names[e])));
        if (rels == index.end()) continue;
        own_rels.insert(rels->first);
        out.insert(rels->second);
        // A relationships part that cannot be read adds no targets, though the part itself is
        // still included.
        if (const auto xml = xml_text(data[rels->second]))
            each_internal_target(names[rels->second], xml->utf8,
                                 [&](const XmlTree&, const Relationship&, const std::string& path) {
                                     targets.insert(ascii_lower(path));
                                 });
    }
    // Those targets that another part's relationships reach too are not theirs alone.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The entries' own relationships parts are skipped. Any other relationships part, even one
        // of an unrelated part, makes its targets shared.
        if (!is_rels(names[i]) || own_rels.count(ascii_lower(names[i]))) continue;
        if (const auto xml = xml_text(data[i]))
            each_internal_target(names[i], xml->utf8,
                                 [&](const XmlTree&, const Relationship&, const std::string& path) {
                                     // For example, if word/_rels/header1.xml.rels and
                                     // word/_rels/document.xml.rels both point at
                                     // word/media/image1.png, the image is removed here and not
                                     // taken along with the header.
                                     targets.erase(ascii_lower(path));
                                 });
    }
    // Only one level is followed. The relationships of a target part, and what they point at, are
    // not added.
    for (const std::string& t : targets)
        if (const auto at = index.find(t); at != index.end()) out.insert(at->second);
    return {out.begin(), out.end()};
}

// --- The main text parts ---

namespace {

// Content-type prefixes shared by many rows. Each row joins a prefix with its own rest to form the
// full type.
constexpr std::string_view kWml = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
constexpr std::string_view kPml = "application/vnd.openxmlformats-officedocument.presentationml.";
constexpr std::string_view kSml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
constexpr std::string_view kDml = "application/vnd.openxmlformats-officedocument.drawingml.";
// This common prefix is used alone for the VML and spreadsheet drawing rows.
constexpr std::string_view kOpc = "application/vnd.openxmlformats-officedocument.";

// The one table of part kinds. A row is one way a part of a kind is known: the last segment of the
// type of the relationships that reach it, its content type (as a prefix above and the rest), the
// usual name of the part (a pattern), and its root element. A kind may have several rows. The main
// text parts (main_parts) come first, each row for its document kind; then the workbook's other
// parts (xlsx_part_kinds), known by content type and usual name alone, their charts and drawings in
// the packages of every kind.
struct PartRow {
    // The document kind the row belongs to. xlsx_part_kinds does not check it, so chart rows
    // marked Excel also match charts under word/ and ppt/.
    FileKind doc;
    PartRole kind;
    // An empty value means the row is never matched by relationship type.
    std::string_view relationship;
    // A part's content type must equal type_prefix followed by type exactly, not just start or end
    // with them.
    std::string_view type_prefix, type;
    // A regular expression over the entry name. An empty value means the row is never matched by
    // name.
    std::string_view usual_name;
    // Checked only for main rows, in main_text_root. Rows of the other group leave root empty.
    Ns root_ns;
    std::string_view root;
};

// Row order matters: the lookups stop at the first row that matches, and every main row comes
// before every other row.
constexpr PartRow kParts[] = {
    {FileKind::Word, MainPart::Body, "officeDocument", kWml, "document.main+xml", R"(^word/document\.xml$)", Ns::Word,
     "document"},
    {FileKind::Word, MainPart::Body, "", kWml, "template.main+xml", "", Ns::Word, "document"},
    {FileKind::Word, MainPart::Body, "", "application/vnd.ms-word.", "document.macroEnabled.main+xml", "", Ns::Word,
     "document"},
    {FileKind::Word, MainPart::Body, "", "application/vnd.ms-word.", "template.macroEnabledTemplate.main+xml", "",
     Ns::Word, "document"},
    {FileKind::Word, MainPart::Glossary, "glossaryDocument", kWml, "document.glossary+xml",
     R"(^word/glossary/document\.xml$)", Ns::Word, "glossaryDocument"},
    {FileKind::Word, MainPart::Header, "header", kWml, "header+xml", R"(^word/header\d*\.xml$)", Ns::Word, "hdr"},
    {FileKind::Word, MainPart::Footer, "footer", kWml, "footer+xml", R"(^word/footer\d*\.xml$)", Ns::Word, "ftr"},
    {FileKind::Word, MainPart::Footnotes, "footnotes", kWml, "footnotes+xml", R"(^word/footnotes\.xml$)", Ns::Word,
     "footnotes"},
    {FileKind::Word, MainPart::Endnotes, "endnotes", kWml, "endnotes+xml", R"(^word/endnotes\.xml$)", Ns::Word,
     "endnotes"},
    {FileKind::Word, MainPart::Comments, "comments", kWml, "comments+xml", R"(^word/comments\.xml$)", Ns::Word,
     "comments"},
    {FileKind::Word, MainPart::Diagram, "diagramData", kDml, "diagramData+xml", R"(^word/diagrams/data\d*\.xml$)",
     Ns::Diagram, "dataModel"},
    {FileKind::Word, MainPart::Diagram, "diagramDrawing", "application/vnd.ms-office.drawingml.", "diagramDrawing+xml",
     R"(^word/diagrams/drawing\d*\.xml$)", Ns::DiagramDrawing, "drawing"},
    {FileKind::PowerPoint, MainPart::Slide, "slide", kPml, "slide+xml", R"(^ppt/slides/slide[^/]*\.xml$)",
     Ns::Presentation, "sld"},
    {FileKind::PowerPoint, MainPart::Diagram, "diagramData", kDml, "diagramData+xml",
     R"(^ppt/diagrams/data[^/]*\.xml$)", Ns::Diagram, "dataModel"},
    {FileKind::PowerPoint, MainPart::Diagram, "diagramDrawing", "application/vnd.ms-office.drawingml.",
     "diagramDrawing+xml", R"(^ppt/diagrams/drawing[^/]*\.xml$)", Ns::DiagramDrawing, "drawing"},
    {FileKind::PowerPoint, MainPart::Notes, "notesSlide", kPml, "notesSlide+xml",
     R"(^ppt/notesSlides/notesSlide[^/]*\.xml$)", Ns::Presentation, "notes"},
    {FileKind::PowerPoint, MainPart::Comments, "comments", kPml, "comments+xml", R"(^ppt/comments/comment[^/]*\.xml$)",
     Ns::Presentation, "cmLst"},
    {FileKind::PowerPoint, MainPart::Comments, "", "application/vnd.ms-powerpoint.", "comments+xml",
     R"(^ppt/comments/modernComment_[^/]*\.xml$)", Ns::ModernComments, "cmLst"},
    {FileKind::PowerPoint, MainPart::SlideMaster, "slideMaster", kPml, "slideMaster+xml",
     R"(^ppt/slideMasters/slideMaster[^/]*\.xml$)", Ns::Presentation, "sldMaster"},
    {FileKind::PowerPoint, MainPart::SlideLayout, "slideLayout", kPml, "slideLayout+xml",
     R"(^ppt/slideLayouts/slideLayout[^/]*\.xml$)", Ns::Presentation, "sldLayout"},
    {FileKind::PowerPoint, MainPart::NotesMaster, "notesMaster", kPml, "notesMaster+xml",
     R"(^ppt/notesMasters/notesMaster[^/]*\.xml$)", Ns::Presentation, "notesMaster"},
    {FileKind::PowerPoint, MainPart::HandoutMaster, "handoutMaster", kPml, "handoutMaster+xml",
     R"(^ppt/handoutMasters/handoutMaster[^/]*\.xml$)", Ns::Presentation, "handoutMaster"},
    {FileKind::Excel, MainPart::Worksheet, "worksheet", kSml, "worksheet+xml", R"(^xl/worksheets/sheet\d+\.xml$)",
     Ns::Spreadsheet, "worksheet"},
    {FileKind::Excel, MainPart::SharedStrings, "sharedStrings", kSml, "sharedStrings+xml", R"(^xl/sharedStrings\.xml$)",
     Ns::Spreadsheet, "sst"},
    {FileKind::Excel, XlPart::SheetComments, "", kSml, "comments+xml", R"(^xl/comments[^/]*\.xml$)", Ns::Spreadsheet,
     ""},
    {FileKind::Excel, XlPart::ThreadedComments, "", "application/vnd.ms-excel.", "threadedcomments+xml",
     R"(^xl/threadedComments/[^/]+\.xml$)", Ns::ThreadedComments, ""},
    {FileKind::Excel, XlPart::Vml, "", kOpc, "vmlDrawing", R"(\.vml$)", Ns::Vml, ""},
    {FileKind::Excel, XlPart::Drawing, "", kOpc, "drawing+xml", R"(^xl/drawings/[^/]+\.xml$)", Ns::SpreadsheetDrawing,
     ""},
    {FileKind::Excel, XlPart::Drawing, "", kDml, "chartshapes+xml", "", Ns::ChartDrawing, ""},
    {FileKind::Excel, XlPart::Chart, "", kDml, "chart+xml", R"(^(?:xl|word|ppt)/charts/chart\d*\.xml$)", Ns::Chart, ""},
    {FileKind::Excel, XlPart::ChartEx, "", "application/vnd.ms-office.", "chartex+xml",
     R"(^(?:xl|word|ppt)/charts/chartEx\d*\.xml$)", Ns::ChartEx, ""},
    {FileKind::Excel, XlPart::PivotCache, "", kSml, "pivotCacheDefinition+xml",
     R"(^xl/pivotCache/pivotCacheDefinition\d*\.xml$)", Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::PivotRecords, "", kSml, "pivotCacheRecords+xml",
     R"(^xl/pivotCache/pivotCacheRecords\d*\.xml$)", Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::PivotTable, "", kSml, "pivotTable+xml", R"(^xl/pivotTables/pivotTable\d*\.xml$)",
     Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Table, "", kSml, "table+xml", R"(^xl/tables/table\d*\.xml$)", Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::ExternalLink, "", kSml, "externalLink+xml", R"(^xl/externalLinks/externalLink\d*\.xml$)",
     Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Chartsheet, "", kSml, "chartsheet+xml", R"(^xl/chartsheets/sheet\d*\.xml$)",
     Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Workbook, "", kSml, "sheet.main+xml", R"(^xl/workbook\.xml$)", Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Workbook, "", kSml, "template.main+xml", "", Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Workbook, "", "application/vnd.ms-excel.", "sheet.macroEnabled.main+xml", "",
     Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Workbook, "", "application/vnd.ms-excel.", "template.macroEnabled.main+xml", "",
     Ns::Spreadsheet, ""},
    {FileKind::Excel, XlPart::Styles, "", kSml, "styles+xml", R"(^xl/styles\.xml$)", Ns::Spreadsheet, ""},
};

// Whether a row is one of the main text parts (the first group of PartRole).
constexpr bool is_main(const PartRow& row) { return row.kind <= PartRole::SharedStrings; }

// The last segment of a relationship type: ".../relationships/worksheet" gives "worksheet".
std::string_view type_name(std::string_view type) {
    // A type with no slash is returned whole.
    const std::size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

}  // namespace

std::vector<MainPartEntry> main_parts(const PackageRoad& road, FileKind kind) {
    // One regex slot per row of kParts, indexed like the table and kept across calls.
    static LazyRegex names[std::size(kParts)];
    // The types of the relationships that reach each entry (a target names the part exactly, or
    // else in another letter case).
    std::map<std::string, std::size_t> exact, folded;
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        exact.emplace(road.names[i], i);
        folded.emplace(ascii_lower(road.names[i]), i);
    }
    // Holds, for each entry, the set of relationship-type last segments that reach it.
    std::vector<std::set<std::string>> reached_as(road.names.size());
    for (std::size_t i = 0; i < road.names.size() && i < road.data.size(); ++i) {
        if (!is_rels(road.names[i])) continue;
        const auto xml = xml_text(road.data[i]);
        // A relationships part that cannot be read is skipped here, unlike in
        // unreferenced_entries, where it voids the result.
        if (!xml) continue;
        const std::string_view text = xml->utf8;
        (void)each_internal_target(road.names[i], text,
                                   [&](const XmlTree&, const Relationship& r, const std::string& path) {
                                       std::optional<std::size_t> entry;
                                       if (const auto at = exact.find(path); at != exact.end()) entry = at->second;
                                       else if (const auto near = folded.find(ascii_lower(path)); near != folded.end())
                                           entry = near->second;
                                       if (!entry) return;
                                       // A relationship with no Type attribute reaches its target
                                       // without recording a type, so it cannot make a row match
                                       // as related.
                                       if (r.element.attribute("Type"))
                                           reached_as[*entry].insert(std::string(type_name(r.type)));
                                   });
    }
    const ContentTypes types = content_types(road);
    std::vector<MainPartEntry> out;
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        const std::string& name = road.names[i];
        // Only an Override in the content-types list gives a type here. Extension defaults are not
        // consulted for main parts.
        const auto type = types.named(name);
        for (std::size_t k = 0; k < std::size(kParts); ++k) {
            const PartRow& row = kParts[k];
            // Only main rows of the requested document kind are tried.
            if (row.doc != kind || !is_main(row)) continue;
            const bool related = !row.relationship.empty() && reached_as[i].count(std::string(row.relationship));
            // For example,
            // "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml" has the
            // length of kWml plus "header+xml", starts with kWml and ends with "header+xml", so it
            // matches the Header row.
            const bool typed = type && type->size() == row.type_prefix.size() + row.type.size() &&
                               type->starts_with(row.type_prefix) && type->ends_with(row.type);
            const bool usual = !row.usual_name.empty() && rx(names[k], row.usual_name).is_match(name);
            // Any one of the three tests is enough, and the first matching row wins. A part
            // reached by a "header" relationship gives {Header, i, true}, with the last field
            // telling that a relationship found it.
            if (related || typed || usual) {
                out.push_back(MainPartEntry{row.kind, i, related});
                break;
            }
        }
    }
    return out;
}

std::vector<std::pair<XlPart, std::size_t>> xlsx_part_kinds(const PackageRoad& road) {
    static LazyRegex names[std::size(kParts)];
    const ContentTypes types = content_types(road);
    std::vector<std::pair<XlPart, std::size_t>> out;
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        const std::string& name = road.names[i];
        // A part the list names has its own type; any other is known by its extension's type or,
        // as the extension's type is usually just XML, by its usual name.
        const auto named = types.named(name);
        // The type comes from the part's own Override first, then from the Default for its
        // extension.
        const auto type = named ? named : types.by_extension(name);
        for (std::size_t k = 0; k < std::size(kParts); ++k) {
            const PartRow& row = kParts[k];
            if (is_main(row)) continue;
            const bool by_type = type && type->size() == row.type_prefix.size() + row.type.size() &&
                                 type->starts_with(row.type_prefix) && type->ends_with(row.type);
            // The name is tried only when no Override names the part. A part whose Override does
            // not match a row is never taken by its name.
            const bool by_name = !named && !row.usual_name.empty() && rx(names[k], row.usual_name).is_match(name);
            // The first matching row wins. For example, "xl/styles.xml" with only the XML
            // extension type is matched by its usual name in the Styles row.
            if (by_type || by_name) {
                out.emplace_back(row.kind, i);
                break;
            }
        }
    }
    return out;
}

// True when the parsed root's local name and namespace match a main row of this document kind.
bool main_text_root(FileKind kind, const PartNs& ns) {
    for (const PartRow& row : kParts)
        if (is_main(row) && row.doc == kind && ns.root_local() == row.root && ns.root_ns({row.root_ns})) return true;
    return false;
}

Result<void> check_main_parts_read(const PackageRoad& road, FileKind kind, const std::vector<bool>& left_out) {
    std::set<std::size_t> main;
    // Entries that main_parts finds by relationship, type or name are the first candidates.
    for (const MainPartEntry& e : main_parts(road, kind)) main.insert(e.index);
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        // An entry flagged in `left_out` is not checked, and neither is one already in road.parts.
        // Entries beyond the end of `left_out` count as kept.
        if ((i < left_out.size() && left_out[i]) || road.parts.count(i)) continue;
        bool unread = main.count(i) > 0;
        // An entry not found as a main part is still caught when its XML root is a main text root,
        // for example a body under an unusual name with no relationship or type.
        if (!unread && is_xml_entry(road.names[i], road.data[i]))
            if (const auto xml = xml_text(road.data[i])) unread = main_text_root(kind, PartNs(xml->utf8));
        // The first entry that holds main text but was neither read nor left out stops the copy,
        // with a message that names the entry.
        if (unread) return fail("无法读取 " + road.names[i] + "，没有生成副本");
    }
    return {};
}

}  // namespace quorl::office

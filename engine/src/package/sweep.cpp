// The final sweep of a written copy (sweep.h): the reading of an XML entry as markup and texts, and
// the rewriting of what the seekers (quorl/copy_edits.h) find.
#include "sweep.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package_internal.h"
#include "text_forms.h"
#include "quorl/mapping.h"
#include "quorl/utf8.h"
#include "quorl/xml_escape.h"

namespace quorl::office {

// --- Reading entries as XML text ---

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

bool is_xml_entry(std::string_view name, std::string_view bytes) {
    for (std::string_view ext : {".xml", ".rels", ".vml", ".svg"})
        if (ends_with_ci(name, ext)) return true;
    std::size_t i = 0;
    if (bytes.starts_with("\xEF\xBB\xBF")) i = 3;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return bytes.substr(i).starts_with("<?xml");
}

// --- The sweep of one XML entry ---

namespace {

struct Splice {
    std::size_t start = 0, end = 0;
    std::string text;
};

// Elements that end a stretch of text: paragraphs, line and tab marks, table cells and rows, string
// items, sheet cells, values and formulas, chart points, comments, text boxes. Text on both sides of
// one of these never belongs to one value; text between other tags (runs, run properties, tracked
// changes, bookmarks, fields) may.
bool breaks_text(std::string_view local) {
    static const std::set<std::string_view> names{
        "p",  "br",   "cr",   "tab",         "ptab",      "tc",    "tr",        "tbl",     "si",    "c",   "row",
        "v",  "f",    "pt",   "txBody",      "sp",        "cm",    "text",      "comment", "div",   "td",  "th",
        "li", "item", "body", "definedName", "sheetName", "title", "sheetData", "lpwstr",  "lpstr", "bstr"};
    return names.contains(local);
}

// Attribute values that are markup, not text: namespace names and the schema addresses of types.
bool markup_value(std::string_view attr_name, std::string_view raw) {
    if (attr_name == "xmlns" || attr_name.starts_with("xmlns:")) return true;
    for (std::string_view prefix :
         {"http://schemas.", "https://schemas.", "urn:schemas-", "http://purl.org/", "http://www.w3.org/"})
        if (raw.starts_with(prefix)) return true;
    return false;
}

std::string_view local_name(std::string_view qname) {
    const std::size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool is_name_char(char c) {
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '=' || c == '<');
}

}  // namespace

namespace {

// A worksheet under any name: its root is the spreadsheet's worksheet element.
bool is_worksheet(std::string_view xml) {
    const PartNs ns(xml);
    return ns.root_local() == "worksheet" && ns.root_ns({Ns::Spreadsheet});
}

// Text that stands apart from the line it sits in, by the elements around it: a reader may see the
// line with or without it.
constexpr unsigned kRubyGuide = 1;   // rt: the phonetic guide of a ruby
constexpr unsigned kDeleted = 2;     // del, delText, moveFrom: deleted text of a tracked change
constexpr unsigned kInserted = 4;    // ins, moveTo: inserted text of a tracked change
constexpr unsigned kPhonetic = 8;    // rPh: an Excel string's phonetic run
constexpr unsigned kFieldCode = 16;  // instrText: a Word field's instruction

unsigned view_of(std::string_view local) {
    if (local == "rt") return kRubyGuide;
    if (local == "del" || local == "delText" || local == "moveFrom" || local == "delInstrText") return kDeleted;
    if (local == "ins" || local == "moveTo") return kInserted;
    if (local == "rPh") return kPhonetic;
    if (local == "instrText") return kFieldCode;
    return 0;
}

class XmlSweep {
public:
    XmlSweep(std::string_view name, std::string_view xml, const Seeker& seeker, bool* dropped_results)
        : name_(name), xml_(xml), seeker_(seeker), dropped_results_(dropped_results),
          sheet_(name.starts_with("xl/worksheets/") || is_worksheet(xml)),
          // Word text, not DrawingML text (charts and diagrams keep their spaces without xml:space).
          word_(name.starts_with("word/") && !PartNs(xml).root_ns({Ns::Chart, Ns::ChartEx, Ns::ChartDrawing,
                                                                   Ns::Diagram, Ns::DiagramDrawing, Ns::Drawing})) {}

    Result<std::optional<std::string>> run() {
        if (!scan()) return damaged();
        if (!error_.empty()) return fail(error_);
        if (splices_.empty()) return std::optional<std::string>();
        // An insertion (xml:space) before a replacement that starts at the same place.
        std::sort(splices_.begin(), splices_.end(), [](const Splice& a, const Splice& b) {
            return a.start != b.start ? a.start < b.start : a.end < b.end;
        });
        std::string out;
        out.reserve(xml_.size() + 64 * splices_.size());
        std::size_t at = 0;
        for (const Splice& s : splices_) {
            if (s.start < at) return fail(name_ + " 的结构无法改写");  // overlapping: never by construction
            out.append(xml_.substr(at, s.start - at));
            out += s.text;
            at = s.end;
        }
        out.append(xml_.substr(at));
        return std::optional<std::string>(std::move(out));
    }

private:
    struct Element {
        std::string_view qname, local;
        std::size_t tag_begin = 0, tag_end = 0;  // the start tag, '<' to past '>'
        bool space_attr = false;                 // the start tag holds xml:space
        // Worksheet cells.
        std::string_view cell_type, cell_r, cell_s;
        bool has_r = false, has_s = false, has_formula = false;
        std::optional<std::string> masked_value;  // the cell's value, with what was found replaced
        bool value_pending = false;               // a value element just masked, its range not yet known
        std::vector<std::pair<std::size_t, std::size_t>> masked_values;  // the value elements masked
    };
    struct Seg {
        std::size_t begin = 0, end = 0;  // raw bytes in the part
        bool cdata = false, decoded = false;
        std::string dec;  // the decoded text when it differs from the raw bytes
        // The enclosing element: its local name, where its start tag ends, whether it holds xml:space.
        std::string_view local;
        std::size_t tag_end = 0;
        bool space_attr = false;
        unsigned view = 0;        // the kinds of text apart from the line it belongs to (kRubyGuide ...)
        bool skip = false;        // a worksheet value that holds no text (shared-string index, ...)
        bool cell_value = false;  // a worksheet number cell's value
        std::size_t cell = 0;     // then: the index of its cell in stack_
    };

    std::string name_;
    std::string_view xml_;
    const Seeker& seeker_;
    bool* dropped_results_;
    bool sheet_, word_;
    std::vector<Element> stack_;
    std::vector<Seg> flow_;
    std::vector<Splice> splices_;
    std::set<std::size_t> spaced_;  // start tags given xml:space
    std::string error_;

    std::string_view seg_text(const Seg& s) const {
        return s.decoded ? std::string_view(s.dec) : xml_.substr(s.begin, s.end - s.begin);
    }

    void cannot(std::string_view what) {
        if (error_.empty()) error_ = name_ + " 的" + std::string(what) + "中含有要隐藏的内容，无法改写，没有生成副本";
    }

    // A part that cannot be read as markup: refused when it holds anything the seeker finds.
    Result<std::optional<std::string>> damaged() {
        if (!rewrite_forms(unescape(xml_), seeker_)) return std::optional<std::string>();
        return fail(name_ + " 已损坏，无法检查其中要隐藏的内容，没有生成副本");
    }

    // --- Scanning ---

    bool scan() {
        std::size_t i = 0;
        const std::size_t n = xml_.size();
        while (i < n) {
            if (xml_[i] != '<') {
                std::size_t lt = xml_.find('<', i);
                if (lt == std::string_view::npos) lt = n;
                add_text(i, lt, false);
                i = lt;
                continue;
            }
            const std::string_view rest = xml_.substr(i);
            if (rest.starts_with("<!--")) {
                const std::size_t close = xml_.find("-->", i + 4);
                if (close == std::string_view::npos) return false;
                comment(i + 4, close);
                i = close + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t close = xml_.find("]]>", i + 9);
                if (close == std::string_view::npos) return false;
                add_text(i + 9, close, true);
                i = close + 3;
            } else if (rest.starts_with("<?")) {
                const std::size_t close = xml_.find("?>", i + 2);
                if (close == std::string_view::npos) return false;
                unwritable(i + 2, close, "处理指令");
                i = close + 2;
            } else if (rest.starts_with("<!")) {
                // A document type declaration, its internal subset in brackets.
                std::size_t j = i + 2;
                int depth = 0;
                for (; j < n; ++j) {
                    if (xml_[j] == '[') ++depth;
                    else if (xml_[j] == ']') --depth;
                    else if (xml_[j] == '>' && depth <= 0) break;
                }
                if (j >= n) return false;
                unwritable(i + 2, j, "文档类型声明");
                i = j + 1;
            } else if (rest.starts_with("</")) {
                const std::size_t close = xml_.find('>', i + 2);
                if (close == std::string_view::npos) return false;
                std::string_view qname = xml_.substr(i + 2, close - i - 2);
                while (!qname.empty() && !is_name_char(qname.back())) qname.remove_suffix(1);
                end_tag(qname, i, close + 1);
                i = close + 1;
            } else {
                const auto end = start_tag(i);
                if (!end) return false;
                i = *end;
            }
        }
        close_flow();
        return true;
    }

    void add_text(std::size_t begin, std::size_t end, bool cdata) {
        if (begin == end) return;
        Seg seg;
        seg.begin = begin;
        seg.end = end;
        seg.cdata = cdata;
        if (!stack_.empty()) {
            seg.local = stack_.back().local;
            seg.tag_end = stack_.back().tag_end;
            seg.space_attr = stack_.back().space_attr;
        }
        for (const Element& el : stack_) seg.view |= view_of(el.local);
        if (!cdata) {
            const std::string_view raw = xml_.substr(begin, end - begin);
            if (raw.find('&') != std::string_view::npos) {
                seg.dec = unescape(raw);
                seg.decoded = true;
            }
        }
        // A worksheet cell's value: a shared-string index, a boolean or an error code holds no text
        // (one that holds anything else is searched like a number's); a number or date cannot take text.
        if (sheet_ && stack_.size() >= 2 && stack_.back().local == "v" && stack_[stack_.size() - 2].local == "c") {
            const std::string_view t = stack_[stack_.size() - 2].cell_type;
            if ((t == "s" || t == "b" || t == "e") && harmless_cell_value(t, xml_.substr(begin, end - begin))) {
                seg.skip = true;
            } else if (t != "str" && t != "inlineStr") {
                seg.cell_value = true;
                seg.cell = stack_.size() - 2;
            }
        }
        flow_.push_back(std::move(seg));
    }

    std::optional<std::size_t> start_tag(std::size_t lt) {
        const std::size_t n = xml_.size();
        std::size_t j = lt + 1;
        while (j < n && is_name_char(xml_[j])) ++j;
        Element el;
        el.qname = xml_.substr(lt + 1, j - lt - 1);
        el.local = local_name(el.qname);
        el.tag_begin = lt;
        if (el.qname.empty()) return std::nullopt;
        if (breaks_text(el.local)) close_flow();
        struct Attr {
            std::string_view name;
            std::size_t begin, end;
        };
        std::vector<Attr> attrs;
        bool self_closing = false;
        while (true) {
            while (j < n && (xml_[j] == ' ' || xml_[j] == '\t' || xml_[j] == '\r' || xml_[j] == '\n')) ++j;
            if (j >= n) return std::nullopt;
            if (xml_[j] == '>') {
                ++j;
                break;
            }
            if (xml_[j] == '/' && j + 1 < n && xml_[j + 1] == '>') {
                self_closing = true;
                j += 2;
                break;
            }
            const std::size_t name_begin = j;
            while (j < n && is_name_char(xml_[j])) ++j;
            if (j == name_begin) return std::nullopt;
            const std::string_view attr_name = xml_.substr(name_begin, j - name_begin);
            while (j < n && (xml_[j] == ' ' || xml_[j] == '\t' || xml_[j] == '\r' || xml_[j] == '\n')) ++j;
            if (j >= n || xml_[j] != '=') return std::nullopt;
            ++j;
            while (j < n && (xml_[j] == ' ' || xml_[j] == '\t' || xml_[j] == '\r' || xml_[j] == '\n')) ++j;
            if (j >= n || (xml_[j] != '"' && xml_[j] != '\'')) return std::nullopt;
            const char quote = xml_[j];
            const std::size_t close = xml_.find(quote, j + 1);
            if (close == std::string_view::npos) return std::nullopt;
            attrs.push_back(Attr{attr_name, j + 1, close});
            j = close + 1;
        }
        el.tag_end = j;
        for (const Attr& a : attrs) {
            const std::string_view raw = xml_.substr(a.begin, a.end - a.begin);
            if (a.name == "xml:space") el.space_attr = true;
            if (sheet_ && el.local == "c") {
                if (a.name == "t") el.cell_type = raw;
                if (a.name == "r") el.cell_r = raw, el.has_r = true;
                if (a.name == "s") el.cell_s = raw, el.has_s = true;
            }
            if (markup_value(a.name, raw)) continue;
            attribute(a.begin, a.end);
        }
        if (sheet_ && el.local == "f" && !stack_.empty() && stack_.back().local == "c")
            stack_.back().has_formula = true;
        if (!self_closing) stack_.push_back(el);
        else if (breaks_text(el.local)) close_flow();
        return j;
    }

    void end_tag(std::string_view qname, std::size_t begin, std::size_t end) {
        const std::string_view local = local_name(qname);
        if (breaks_text(local)) close_flow();
        // Pop to the matching element (a stray end tag pops nothing).
        std::size_t k = stack_.size();
        while (k > 0 && stack_[k - 1].qname != qname) --k;
        if (k == 0) return;
        // A number cell's value is written into its cell: settled while the cell is still open.
        for (const Seg& s : flow_)
            if (s.cell_value && s.cell >= k - 1) {
                close_flow();
                break;
            }
        Element el = stack_[k - 1];
        stack_.resize(k - 1);
        if (sheet_ && el.local == "v" && !stack_.empty() && stack_.back().local == "c" && stack_.back().value_pending) {
            stack_.back().masked_values.emplace_back(el.tag_begin, end);
            stack_.back().value_pending = false;
        }
        if (sheet_ && el.local == "c" && el.masked_value) fix_cell(el, end);
        (void)begin;
    }

    // --- Rewriting ---

    // An attribute value with what was found replaced (decoded; none when nothing was found): found
    // in the value decoded from references, or else behind its percent escapes.
    // An attribute value with what was found replaced (decoded; none when nothing was found): found
    // in the value decoded from references, or in any form it decodes to (text_forms.h).
    std::optional<std::string> rewritten_value(std::string_view raw) const {
        return rewrite_forms(raw.find('&') == std::string_view::npos ? std::string(raw) : unescape(raw), seeker_);
    }

    void attribute(std::size_t begin, std::size_t end) {
        if (auto fresh = rewritten_value(xml_.substr(begin, end - begin)))
            splices_.push_back(Splice{begin, end, xml::escape_attribute(*fresh)});
    }

    void comment(std::size_t begin, std::size_t end) {
        const std::string_view raw = xml_.substr(begin, end - begin);
        const auto rewritten = rewrite_forms(raw, seeker_);
        if (!rewritten) return;
        const std::string& fresh = *rewritten;
        if (fresh.find("--") != std::string::npos || fresh.ends_with('-')) return cannot("注释");
        splices_.push_back(Splice{begin, end, fresh});
    }

    void unwritable(std::size_t begin, std::size_t end, std::string_view what) {
        if (rewrite_forms(unescape(xml_.substr(begin, end - begin)), seeker_)) cannot(what);
    }

    // Settles the stretch of text seen since the last break: searched as one text (a value split
    // over runs is found), each place's replacement written into the segment where the place
    // begins, the rest of the place cut from the segments after it.
    void close_flow() {
        if (flow_.empty()) return;
        std::vector<Seg> flow = std::move(flow_);
        flow_.clear();
        std::size_t searchable = 0;
        unsigned present = 0;
        for (const Seg& s : flow)
            if (!s.skip) ++searchable, present |= s.view;
        if (searchable == 0) return;
        // The current text of each segment: its own, then with what each view found replaced.
        std::vector<std::string> cur(flow.size());
        std::vector<bool> changed(flow.size(), false);
        for (std::size_t k = 0; k < flow.size(); ++k)
            if (!flow[k].skip) cur[k] = std::string(seg_text(flow[k]));
        // The whole stretch first, then the stretch as a reader sees it without each kind of text
        // that stands apart from the line (ruby guides, deleted or inserted text of tracked changes,
        // phonetic runs, field codes): a value can run through such text, or around it.
        search_view(flow, cur, changed, 0);
        for (unsigned bit : {kRubyGuide, kDeleted, kInserted, kPhonetic, kFieldCode})
            if (present & bit) search_view(flow, cur, changed, bit);
        // Values hidden behind escapes and encodings, one segment at a time.
        for (std::size_t k = 0; k < flow.size(); ++k) {
            if (flow[k].skip) continue;
            if (auto other = rewrite_forms(cur[k], seeker_)) cur[k] = std::move(*other), changed[k] = true;
        }
        for (std::size_t k = 0; k < flow.size(); ++k)
            if (changed[k]) write_segment(flow[k], cur[k]);
    }

    // Searches the segments of `flow` without those of view `drop` (0: all of them) as one text; each
    // place's replacement goes into the segment where the place begins, the rest of the place is cut
    // from the segments after it.
    void search_view(const std::vector<Seg>& flow, std::vector<std::string>& cur, std::vector<bool>& changed,
                     unsigned drop) const {
        std::vector<std::size_t> starts(flow.size(), 0);  // offset of each segment in the joined text
        std::vector<bool> member(flow.size(), false);
        std::string joined;
        for (std::size_t k = 0; k < flow.size(); ++k) {
            if (drop && (flow[k].skip || (flow[k].view & drop))) continue;
            member[k] = true;
            starts[k] = joined.size();
            // A segment that holds no text stands as a character no value holds, so that no value
            // runs through it.
            if (flow[k].skip) joined += '\x01';
            else joined += cur[k];
        }
        std::vector<Found> found;
        seeker_.find(joined, found);
        if (found.empty()) return;
        for (std::size_t k = 0; k < flow.size(); ++k) {
            if (!member[k] || flow[k].skip) continue;
            const std::size_t a = starts[k], b = a + cur[k].size();
            std::string t;
            std::size_t at = a;
            bool touched = false;
            for (const Found& f : found) {
                if (f.end <= a || f.start >= b) continue;
                touched = true;
                const std::size_t s = std::max(f.start, a);
                t.append(joined, at, s - at);
                if (f.start >= a) t += f.replacement;  // the place begins here
                at = std::min(f.end, b);
            }
            if (!touched) continue;
            t.append(joined, at, b - at);
            cur[k] = std::move(t);
            changed[k] = true;
        }
    }

    void write_segment(const Seg& seg, const std::string& text) {
        if (seg.cell_value) {
            // Written when the cell closes: a number cell cannot hold text.
            stack_[seg.cell].masked_value = text;
            stack_[seg.cell].value_pending = true;
            return;
        }
        if (seg.cdata) {
            if (text.find("]]>") != std::string::npos) return cannot("CDATA 段");
            splices_.push_back(Splice{seg.begin, seg.end, text});
            return;
        }
        splices_.push_back(Splice{seg.begin, seg.end, xml::escape_keep_refs(text)});
        // Word drops spaces at the edges of a run's text unless its element preserves them.
        if (word_ && seg.local == "t" && !seg.space_attr && !text.empty() &&
            (text.front() == ' ' || text.back() == ' ') && spaced_.insert(seg.tag_end).second)
            splices_.push_back(Splice{seg.tag_end - 1, seg.tag_end - 1, " xml:space=\"preserve\""});
    }

    // A worksheet cell whose value was found: a formula keeps its formula and loses the cached value;
    // any other cell becomes a text cell that shows the replacement.
    void fix_cell(const Element& cell, std::size_t cell_end) {
        // (A value element that never closed cannot be cut out alone: the whole cell is rewritten.)
        if (cell.has_formula && !cell.value_pending) {
            if (dropped_results_ && !cell.masked_values.empty()) *dropped_results_ = true;
            for (const auto& [begin, end] : cell.masked_values) {
                std::erase_if(splices_, [&](const Splice& s) { return s.start >= begin && s.start < end; });
                splices_.push_back(Splice{begin, end, ""});
            }
            return;
        }
        std::erase_if(splices_, [&](const Splice& s) { return s.start >= cell.tag_begin && s.start < cell_end; });
        // The reference and style as they stood, rewritten like any attribute value.
        const auto attr = [&](std::string_view raw) {
            return xml::escape_attribute(rewritten_value(raw).value_or(unescape(raw)));
        };
        std::string markup = "<" + std::string(cell.qname);
        if (cell.has_r) markup += " r=\"" + attr(cell.cell_r) + "\"";
        if (cell.has_s) markup += " s=\"" + attr(cell.cell_s) + "\"";
        const std::string prefix(cell.qname.substr(0, cell.qname.size() - cell.local.size()));
        markup += " t=\"inlineStr\"><" + prefix + "is><" + prefix + "t xml:space=\"preserve\">" +
                  xml::escape_keep_refs(*cell.masked_value) + "</" + prefix + "t></" + prefix + "is></" +
                  std::string(cell.qname) + ">";
        splices_.push_back(Splice{cell.tag_begin, cell_end, std::move(markup)});
    }
};

}  // namespace

Result<std::optional<std::string>> sweep_xml(std::string_view part_name, std::string_view xml, const Seeker& seeker,
                                             bool* dropped_results) {
    if (seeker.empty()) return std::optional<std::string>();
    auto swept = XmlSweep(part_name, xml, seeker, dropped_results).run();
    for (int round = 1; round < seeker.rounds() && swept && *swept; ++round) {
        auto again = XmlSweep(part_name, **swept, seeker, dropped_results).run();
        if (!again) return again;
        if (!*again) break;
        swept = std::move(again);
    }
    return swept;
}

}  // namespace quorl::office

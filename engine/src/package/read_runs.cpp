// Word and PowerPoint text: a walk over the tags of each text part as the XML parser reads it.
// Text runs become text with a node each (their text read where it stands: references decoded,
// CDATA sections opened, comments left out); paragraph ends, breaks, tabs and table cells and rows
// become line feeds and tabs. Text that does not belong in the line where it stands (deleted text of
// tracked changes, the descriptions and titles of pictures) is set apart on lines of its own after
// its paragraph, so that detection never reads it as one string with the text around it.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "package_internal.h"
#include "runs.h"
#include "xml_tree.h"
#include "quorl/file_kind.h"

namespace quorl {

namespace {

// A run's text: the bytes of its element's content and the text they hold, decoded.
struct RunText {
    Match bytes;
    std::string text;
};

// What a token does to the text besides a run's own text.
enum class Effect { LineFeed, ParagraphEnd, Tab, CellEnd, RowEnd, Nothing };

// Appends the tokens of one part to the document's text and nodes.
class RunWalker {
public:
    // `side_after_paragraph`: text set apart waits for the end of its paragraph (Word, where pictures
    // stand inside paragraphs); otherwise it gets its own line at once (DrawingML, where pictures and
    // shapes stand between text bodies).
    RunWalker(PackageRoad& road, office::TextOut& out, std::size_t part, std::string_view xml,
              bool side_after_paragraph)
        : road_(road), out_(out), part_(part), xml_(xml), side_after_paragraph_(side_after_paragraph) {}

    // A run of the line. `revised`: inside inserted or moved text of a tracked change.
    void run(const RunText& text, bool revised) {
        const std::size_t start = out_.chars();
        if (last_revised_ && *last_revised_ != revised) road_.revision_cuts.push_back(start);
        last_revised_ = revised;
        emit(Side{text.bytes, NodeTag::Text, text.text});
        joins_deleted_ = false;
    }
    // Deleted text: set apart; deleted runs that follow each other form one line.
    void deleted(const RunText& text) {
        if (!joins_deleted_) side_.emplace_back();
        side_.back().push_back(Side{text.bytes, NodeTag::Text, text.text});
        joins_deleted_ = true;
        if (!side_after_paragraph_) flush();
    }
    // A picture's or shape's non-visual properties, or a VML element: the values of its
    // descriptive attributes (described_in), each set apart.
    void described(const std::vector<Match>& values) {
        for (const Match& value : values)
            side_.push_back(
                {Side{value, NodeTag::Attribute, unescape(xml_.substr(value.start, value.end - value.start))}});
        joins_deleted_ = false;
        if (!side_after_paragraph_) flush();
    }
    void effect(Effect e) {
        switch (e) {
            case Effect::ParagraphEnd:
                out_.push('\n');
                flush();
                joins_deleted_ = false;
                last_revised_.reset();
                break;
            case Effect::LineFeed: out_.push('\n'); break;
            case Effect::Tab: out_.push('\t'); break;
            case Effect::CellEnd:
                out_.drop_trailing('\n');
                out_.push('\t');
                break;
            case Effect::RowEnd:
                out_.drop_trailing('\t');
                out_.push('\n');
                break;
            case Effect::Nothing: break;
        }
    }
    // The end of the part: whatever waits is written, then the part's line feed.
    void finish() {
        flush();
        out_.push('\n');
    }

private:
    struct Side {
        Match bytes;
        NodeTag tag;
        std::string text;  // decoded
    };

    void emit(const Side& s) {
        Node node;
        node.tag = s.tag;
        node.part = part_;
        node.byte_start = s.bytes.start;
        node.byte_end = s.bytes.end;
        node.char_start = out_.chars();
        node.char_count = utf8::char_count(s.text);
        out_.append(s.text, node.char_count);
        road_.nodes.push_back(std::move(node));
    }
    // Each waiting line of set-apart text, after a line feed when the text does not end in one.
    void flush() {
        for (const auto& line : side_) {
            if (!out_.ends_with('\n')) out_.push('\n');
            for (const Side& s : line) emit(s);
            out_.push('\n');
        }
        side_.clear();
    }

    PackageRoad& road_;
    office::TextOut& out_;
    std::size_t part_;
    std::string_view xml_;
    bool side_after_paragraph_;
    std::vector<std::vector<Side>> side_;
    bool joins_deleted_ = false;
    std::optional<bool> last_revised_;
};

// The descriptive attribute values of an element, when it is a picture's or shape's non-visual
// properties, in any namespace (Word's wp:docPr, DrawingML's pic:cNvPr, p:cNvPr, dsp:cNvPr...): its
// description, title and a name that says more than the program's default name; or an element in a
// prefix of VML (`v`): its alternative text and titles. None for any other element.
std::optional<std::vector<Match>> described_at(const office::XmlTree& tree, pugi::xml_node n,
                                               const office::NsNames& v) {
    const std::string_view qname = n.name(), local = office::local_name(qname);
    const std::size_t colon = qname.find(':');
    const std::string prefix(colon == std::string_view::npos ? "" : qname.substr(0, colon + 1));
    const bool properties = local == "docPr" || local == "cNvPr";
    const bool vml = !properties && std::find(v.prefixes.begin(), v.prefixes.end(), prefix) != v.prefixes.end();
    if (!properties && !vml) return std::nullopt;
    std::vector<Match> values;
    for (pugi::xml_attribute a : n.attributes()) {
        const std::string_view name = a.name();
        const bool wanted = properties ? name == "descr" || name == "title" || name == "name"
                                       : name == "alt" || office::local_name(name) == "title";
        const auto [from, to] = tree.value_range(a);
        if (!wanted || from == to) continue;
        if (properties && name == "name" && !office::informative_name(a.value())) continue;
        values.push_back(Match{from, to});
    }
    return values;
}

// The text of a run's text element (one without child elements): its content's bytes and its text,
// decoded from the bytes when they are text alone, else as the parser read it (CDATA sections
// opened, comments left out). None for an element with child elements.
std::optional<RunText> run_text(const office::XmlTree& tree, pugi::xml_node element, std::string_view xml) {
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return std::nullopt;
    const auto [a, b] = tree.content(element);
    return RunText{Match{a, b},
                   office::plain_text(element) ? unescape(xml.substr(a, b - a)) : office::element_text(element)};
}

// Walks a parsed text part: fn(node, closing) for each element's start and end (walk_tags), after
// the element's descriptive values have gone to the walker.
template <class Fn>
void walk_elements(const office::XmlTree& tree, RunWalker& walker, const office::NsNames& v, Fn&& fn) {
    office::walk_tags(tree, tree.root().parent().first_child(), [&](pugi::xml_node n, bool closing) {
        if (n.type() != pugi::node_element) return true;
        if (!closing)
            if (const auto values = described_at(tree, n, v)) walker.described(*values);
        fn(n, closing);
        return true;
    });
}

}  // namespace

namespace office {

// One Word part: runs and deleted runs, paragraph structure, the regions of tracked insertions and
// moves, picture descriptions.
Result<void> walk_word(PackageRoad& road, office::TextOut& out, std::size_t index, const std::string& xml) {
    auto w = office::main_names(office::PartNs(xml), {office::Ns::Word}, road.names[index]);
    if (!w) return std::unexpected(std::move(w.error()));
    const auto tree = office::XmlTree::parse(xml, road.names[index]);
    if (!tree) return std::unexpected(std::move(tree.error()));
    RunWalker walker(road, out, index, xml, true);
    int revised = 0;
    walk_elements(*tree, walker, office::PartNs(xml).names(office::Ns::Vml), [&](pugi::xml_node n, bool closing) {
        if (!office::is_element(n, *w, office::local_name(n.name()))) return;
        const std::string_view local = office::local_name(n.name());
        if (local == "t" || local == "delText") {
            if (!closing) return;
            if (const auto text = run_text(*tree, n, xml)) {
                if (local == "delText") walker.deleted(*text);
                else walker.run(*text, revised > 0);
            }
        } else if (local == "ins" || local == "moveFrom" || local == "moveTo") {
            // A region of a tracked change ("<w:ins/>" marks one without text).
            if (tree->self_closed(n)) return;
            if (closing) revised = std::max(0, revised - 1);
            else ++revised;
        } else if (closing) {
            if (local == "p") walker.effect(Effect::ParagraphEnd);
            else if (local == "tc") walker.effect(Effect::CellEnd);
            else if (local == "tr") walker.effect(Effect::RowEnd);
        } else if (local == "br" || local == "cr" || local == "tab") {
            // A run's break or tab, not a tab stop of the paragraph's properties (which has attributes).
            if (local == "tab" && n.first_attribute()) return;
            walker.effect(local == "tab" ? Effect::Tab : Effect::LineFeed);
        }
    });
    walker.finish();
    return {};
}

// One DrawingML part (slides, notes pages, comments, SmartArt): `main` the namespaces its root may
// be in.
Result<void> walk_drawing(PackageRoad& road, office::TextOut& out, std::size_t index, const std::string& xml,
                          std::initializer_list<office::Ns> main) {
    const office::PartNs ns(xml);
    if (auto root = office::main_names(ns, main, road.names[index]); !root)
        return std::unexpected(std::move(root.error()));
    const office::NsNames a = ns.names(office::Ns::Drawing), p = ns.names(office::Ns::Presentation);
    const auto tree = office::XmlTree::parse(xml, road.names[index]);
    if (!tree) return std::unexpected(std::move(tree.error()));
    RunWalker walker(road, out, index, xml, false);
    walk_elements(*tree, walker, ns.names(office::Ns::Vml), [&](pugi::xml_node n, bool closing) {
        // The text of a run, or of a comment of a presentation.
        if (office::is_element(n, a, "t") || office::is_element(n, p, "text")) {
            if (!closing) return;
            if (const auto text = run_text(*tree, n, xml)) walker.run(*text, false);
            return;
        }
        if (!office::is_element(n, a, office::local_name(n.name()))) return;
        const std::string_view local = office::local_name(n.name());
        if (!closing && local == "br") walker.effect(Effect::LineFeed);
        if (!closing) return;
        if (local == "p") walker.effect(Effect::ParagraphEnd);
        else if (local == "tc") walker.effect(Effect::CellEnd);
        else if (local == "tr") walker.effect(Effect::RowEnd);
    });
    walker.finish();
    return {};
}

// The entries whose names match `re`, in name order.
std::vector<std::size_t> by_name(const PackageRoad& road, const Regex& re) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < road.names.size(); ++i)
        if (re.is_match(road.names[i])) out.push_back(i);
    std::stable_sort(out.begin(), out.end(),
                     [&](std::size_t a, std::size_t b) { return road.names[a] < road.names[b]; });
    return out;
}

// SmartArt: the data model and the drawing that shows it both hold the text.
Result<void> read_diagram(PackageRoad& road, office::TextOut& out, std::size_t index) {
    return read_part(road, index, [&](const std::string& xml) {
        return walk_drawing(road, out, index, xml, {office::Ns::Diagram, office::Ns::DiagramDrawing});
    });
}

}  // namespace office

bool office::informative_name(std::string_view name) {
    // The names office programs give shapes of their own accord ("图片 3", "Picture 3", "文本框 2",
    // "Content Placeholder 2", LibreOffice's "Image1", "PlaceHolder 1"), and numbers alone, say
    // nothing; any other name may be a file name or a person's.
    static LazyRegex DEFAULT;
    const Regex& re = rx(
        DEFAULT,
        R"re((?i)^\s*(?:(?:图片|图像|文本框|矩形|圆角矩形|椭圆|标题|副标题|竖排标题|内容占位符|文本占位符|竖排文字占位符|标题占位符)re"
        R"re(|日期占位符|页脚占位符|页眉占位符|灯片编号占位符|幻灯片编号占位符|图片占位符|图表占位符|表格占位符|备注占位符)re"
        R"re(|幻灯片图像占位符|组合|直接连接符|直接箭头连接符|肘形连接符|曲线连接符|连接符|任意多边形|表格|图表|图示|对象|墨迹)re"
        R"re(|线条|箭头|形状|艺术字|自选图形|画布|图形|视频|音频|媒体|内容|图标|文本|正文|备注|页眉|页脚|日期|页码|幻灯片编号|Picture|Image|Graphic|Graphics|Text ?Box)re"
        R"re(|Text ?Frame|Rectangle|Rounded Rectangle|Oval|Title|Subtitle|Vertical Title|Content Placeholder|Text Placeholder)re"
        R"re(|Vertical Text Placeholder|Title Placeholder|Date Placeholder|Footer Placeholder|Header Placeholder)re"
        R"re(|Slide Number Placeholder|Picture Placeholder|Chart Placeholder|Table Placeholder|Notes Placeholder)re"
        R"re(|Slide Image Placeholder|Place ?Holder|Group|Straight Connector|Straight Arrow Connector|Elbow Connector)re"
        R"re(|Curved Connector|Connector|Freeform|Table|Chart|Diagram|Object|Ink|Line|Arrow|Shape|Custom ?Shape|WordArt)re"
        R"re(|Canvas|Video|Audio|Media|Content|Icon|Frame|Drawing|Text|Body|Notes|Header|Footer|Date|Slide Number)\s*\d*|\d*|(?:image|img|picture|pic)[ _-]?\d+\.[a-z]{3,4})\s*$)re");
    return !re.is_match(name);
}

namespace {

// A text of a custom XML item: its bytes in the item and what they say.
struct ItemText {
    std::size_t start = 0, end = 0;
    std::string text;
};

// The texts between the tags of a custom XML item that are not only white space, in order, decoded.
// Comments, processing instructions and the declaration carry no data. An item the parser refuses
// (ill-formed, or with a document type) gives none, and so does one holding a character data
// section: such an item is left out of the copies whole.
std::optional<std::vector<ItemText>> custom_xml_texts(std::string_view xml, std::string_view name) {
    auto tree = office::XmlTree::parse(xml, name);
    if (!tree) return std::nullopt;
    std::vector<ItemText> out;
    bool cdata = false;
    office::for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
        if (n.type() == pugi::node_cdata) cdata = true;
        if (n.type() != pugi::node_pcdata) return n.type() == pugi::node_element;
        const auto [start, end] = tree->text_range(n);
        if (const std::string_view raw = xml.substr(start, end - start);
            raw.find_first_not_of(" \t\r\n") != std::string_view::npos)
            out.push_back(ItemText{start, end, unescape(raw)});
        return false;
    });
    if (cdata) return std::nullopt;
    return out;
}

}  // namespace

Result<void> office::read_custom_xml(PackageRoad& road, TextOut& out) {
    static LazyRegex ITEM;
    for (std::size_t index : by_name(road, rx(ITEM, R"re(^customXml/item\d+\.xml$)re"))) {
        // Each text between two tags is a line of its own. An item that cannot be read (not UTF-8 or
        // UTF-16, or holding markup the walk cannot see through) is left out of every copy instead:
        // the document keeps what its content controls show, and a copy never carries data
        // unchecked.
        auto xml = road.part_str(index);
        std::optional<std::vector<ItemText>> texts;
        if (xml && check_markup(*xml, road.names[index])) texts = custom_xml_texts(*xml, road.names[index]);
        if (!texts) {
            road.left_out.push_back(index);
            continue;
        }
        for (const ItemText& text : *texts) {
            Node node;
            node.part = index;
            node.byte_start = text.start;
            node.byte_end = text.end;
            node.char_start = out.chars();
            node.char_count = utf8::char_count(text.text);
            out.append(text.text, node.char_count);
            road.nodes.push_back(std::move(node));
            out.push('\n');
        }
        if (!texts->empty()) out.push('\n');  // an item without text adds nothing
        road.parts.emplace(index, std::move(*xml));
    }
    std::sort(road.left_out.begin(), road.left_out.end());
    return {};
}

}  // namespace quorl

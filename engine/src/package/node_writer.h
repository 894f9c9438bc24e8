// Writing a copy, per document kind: the interface the package road calls for each changed node of a
// part, then over all the splices, then over the rebuilt parts. Word's writer is in word/, Excel's in
// excel/; PowerPoint's text needs nothing beyond NodeWriter's own.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package_internal.h"
#include "quorl/error.h"
#include "quorl/package_road.h"
#include "quorl/xml_escape.h"
#include "xml_tree.h"

namespace quorl::office {

// The error of a text map or node list that does not fit its package (a fault of the program).
Error broken_map(std::string_view what);

using Splices = std::map<std::size_t, std::vector<Splice>>;
using Changed = std::map<std::size_t, std::string>;

// One document kind's share in writing a copy: how a changed node's new text goes into its part,
// the splices the kind needs beyond its nodes' own, and a last step over the rebuilt parts. The
// package-level steps (the changed texts, rebuilding the parts, scrubbing, links, the archive) are
// the same for every kind.
class NodeWriter {
public:
    explicit NodeWriter(const PackageRoad& road) : road_(road) {}
    virtual ~NodeWriter() = default;
    // The splices of changed node `k` (its bounds checked), appended to those of its part.
    virtual Result<void> splice(std::size_t k, const std::string& new_text, std::vector<Splice>& list) {
        const Node& node = road_.nodes[k];
        // Nodes whose form asks for more than new text in place (the charts of Word and PowerPoint).
        if (node.form != NodeForm::Plain) return cell_splice(k, new_text, list);
        // Element texts and attribute values.
        std::string markup =
            node.tag == NodeTag::Attribute ? xml::escape_attribute(new_text) : xml::escape_keep_refs(new_text);
        list.push_back(Splice{node.byte_start, node.byte_end, std::move(markup)});
        return {};
    }
    // Splices beyond the changed nodes' own.
    virtual Result<void> more(const Changed&, Splices&) { return {}; }
    // What the rebuilt parts take beyond their own bytes.
    virtual Result<void> finish(const Changed&, Changed&) { return {}; }

protected:
    // A node written the way Excel's are (cells, pivot items, chart points, sheet names).
    Result<void> cell_splice(std::size_t k, const std::string& new_text, std::vector<Splice>& list) {
        auto splice = xlsx_splice(road_, k, new_text, trees_);
        if (!splice) return std::unexpected(std::move(splice.error()));
        // Several changed values of one pivot record remove the record once.
        if (!list.empty() && list.back().start == splice->start && list.back().end == splice->end) return {};
        list.push_back(std::move(*splice));
        return {};
    }

    const PackageRoad& road_;
    PartTrees trees_{road_};
};

// Word's writer: as any text, and the spaces at the edges of a run's new text kept.
std::unique_ptr<NodeWriter> word_writer(const PackageRoad& road);

// Excel's writer: every node written as a cell is; shared strings, renamed sheets, recalculation and
// pivot caches seen to.
std::unique_ptr<NodeWriter> excel_writer(const PackageRoad& road);

}  // namespace quorl::office

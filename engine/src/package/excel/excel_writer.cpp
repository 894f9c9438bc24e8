// Excel's share in writing a copy: cells, the shared strings only changed cells showed, and what
// the rebuilt parts take (xlsx_finish).
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../node_writer.h"
#include "../package_internal.h"

namespace quorl::office {

namespace {

// Excel: every node written as a cell is; the shared strings that only changed cells showed
// emptied; renamed sheets, recalculation and pivot caches seen to at the end.
class ExcelWriter : public NodeWriter {
public:
    using NodeWriter::NodeWriter;
    Result<void> splice(std::size_t k, const std::string& new_text, std::vector<Splice>& list) override {
        return cell_splice(k, new_text, list);
    }
    Result<void> more(const Changed& changed, Splices& splices) override {
        if (!road_.sst_part) return {};
        // Shared strings that a changed cell showed and no unchanged cell shows any more.
        std::set<std::size_t> rewritten, shown;
        for (std::size_t k = 0; k < road_.nodes.size(); ++k)
            if (road_.nodes[k].tag == NodeTag::SharedStringCell)
                (changed.count(k) ? rewritten : shown).insert(road_.nodes[k].sst_index);
        const std::size_t sst_part = *road_.sst_part;
        const auto part = road_.parts.find(sst_part);
        if (part == road_.parts.end()) return std::unexpected(broken_map("缺少共享字符串部件"));
        // Emptied string items are written with the prefix of their part's root element, as the part
        // names its spreadsheet elements ("x:si", or "si" under a default namespace).
        const std::string x = PartNs(part->second).root_prefix();
        for (std::size_t i = 0; i < road_.sst_ranges.size(); ++i) {
            if (!rewritten.count(i) || shown.count(i)) continue;
            const auto [a, b] = road_.sst_ranges[i];
            if (a > b || b > part->second.size()) return std::unexpected(broken_map("共享字符串的字节范围无效"));
            splices[sst_part].push_back(Splice{a, b, "<" + x + "si><" + x + "t></" + x + "t></" + x + "si>"});
        }
        return {};
    }
    Result<void> finish(const Changed& changed, Changed& rebuilt) override {
        return xlsx_finish(road_, changed, rebuilt);
    }
};

}  // namespace

std::unique_ptr<NodeWriter> excel_writer(const PackageRoad& road) { return std::make_unique<ExcelWriter>(road); }

}  // namespace quorl::office

// Word's share in writing a copy: as any text, with the spaces at the edges of a run's new text kept.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../node_writer.h"
#include "../package_internal.h"

namespace quorl::office {

namespace {

// Word: as any text, and the spaces at the edges of a run's new text kept.
class WordWriter : public NodeWriter {
public:
    using NodeWriter::NodeWriter;
    Result<void> splice(std::size_t k, const std::string& new_text, std::vector<Splice>& list) override {
        const Node& node = road_.nodes[k];
        const std::string& xml = road_.parts.at(node.part);
        // Word drops spaces at the edges of a run's text unless its element preserves them: the
        // attribute goes into the start tag of the run's text element, before its first attribute
        // or its ">". (DrawingML text, in charts and diagrams, keeps its spaces without the
        // attribute, which its schema does not have.)
        if (node.form == NodeForm::Plain && node.tag == NodeTag::Text && !new_text.empty() &&
            (new_text.front() == ' ' || new_text.back() == ' ') && node.byte_start > 0 && word_part(node.part)) {
            const std::size_t lt = xml.rfind('<', node.byte_start - 1);
            if (lt != std::string::npos &&
                std::string_view(xml).substr(lt, node.byte_start - lt).find("xml:space") == std::string_view::npos) {
                std::size_t at = xml.find_first_of(" >", lt + 1);
                if (at == std::string::npos || at >= node.byte_start) at = node.byte_start;
                list.push_back(Splice{at, at, " xml:space=\"preserve\""});
            }
        }
        return NodeWriter::splice(k, new_text, list);
    }

private:
    // Whether a part is Word text (runs of "w:t"), once per part.
    bool word_part(std::size_t part) {
        auto it = word_parts_.find(part);
        if (it == word_parts_.end())
            it = word_parts_.emplace(part, PartNs(road_.parts.at(part)).root_ns({Ns::Word}).has_value()).first;
        return it->second;
    }
    std::map<std::size_t, bool> word_parts_;
};

}  // namespace

std::unique_ptr<NodeWriter> word_writer(const PackageRoad& road) { return std::make_unique<WordWriter>(road); }

}  // namespace quorl::office

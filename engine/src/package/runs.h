// What the readers of Word's and PowerPoint's text parts share (read_runs.cpp): the run walkers of a
// Word part and of a DrawingML part, and the steps every text part is read with.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "package_internal.h"
#include "quorl/error.h"
#include "quorl/package_road.h"
#include "quorl/regex.h"

namespace quorl::office {

// One Word part: runs and deleted runs, paragraph structure, the regions of tracked insertions and
// moves, picture descriptions.
Result<void> walk_word(PackageRoad& road, TextOut& out, std::size_t index, const std::string& xml);

// One DrawingML part (slides, notes pages, comments, SmartArt): `main` the namespaces its root may
// be in.
Result<void> walk_drawing(PackageRoad& road, TextOut& out, std::size_t index, const std::string& xml,
                          std::initializer_list<Ns> main);

// The entries whose names match `re`, in name order.
std::vector<std::size_t> by_name(const PackageRoad& road, const Regex& re);

// SmartArt: the data model and the drawing that shows it both hold the text.
Result<void> read_diagram(PackageRoad& road, TextOut& out, std::size_t index);

// Reads one part with `walk` after the checks every part gets, and keeps its XML.
template <class Walk>
Result<void> read_part(PackageRoad& road, std::size_t index, Walk&& walk) {
    auto xml = road.part_str(index);
    if (!xml) return std::unexpected(std::move(xml.error()));
    if (auto ok = check_markup(*xml, road.names[index]); !ok) return ok;
    if (auto ok = walk(*xml); !ok) return ok;
    road.parts.emplace(index, std::move(*xml));
    return {};
}

// Parts that no relationship points at, not read yet, whose root is in one of `main`: each read with
// `walk`. Every other unreferenced entry is left out of the copies (OfficeDoc::apply).
template <class Walk>
Result<void> read_unreferenced(PackageRoad& road, std::initializer_list<Ns> main, Walk&& walk) {
    const std::vector<bool> loose = unreferenced_entries(road.names, road.data);
    for (std::size_t i = 0; i < road.names.size(); ++i) {
        if (!loose[i] || road.parts.count(i) || !road.names[i].ends_with(".xml")) continue;
        auto xml = road.part_str(i);
        if (!xml || !PartNs(*xml).root_ns(main)) continue;
        if (auto ok = read_part(road, i, [&](const std::string& x) { return walk(i, x); }); !ok) return ok;
    }
    return {};
}

}  // namespace quorl::office

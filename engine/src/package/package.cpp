// The package-level steps of writing a copy (package.h).
#include "package.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "package_internal.h"
#include "quorl/image.h"
#include "xml_tree.h"

namespace quorl::office {

namespace {

// --- Relationships ---

// The folder of a part ("word/" for "word/document.xml", "" for a part at the root).
std::string_view folder_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// The relationships part of a part: word/document.xml → word/_rels/document.xml.rels.
std::string rels_of(std::string_view part) {
    const std::string_view folder = folder_of(part);
    return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

// --- Blank pictures ---

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
std::uint32_t get32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// An enhanced metafile with a header and an end record only: the original's bounds, frame and
// reference device, no description (the description names the program and often the document).
std::string blank_emf(std::string_view original) {
    std::string out;
    put32(out, 1);                       // EMR_HEADER
    put32(out, 88);                      // its size
    out.append(original.substr(8, 32));  // rclBounds, rclFrame
    put32(out, 0x464D4520);              // " EMF"
    put32(out, 0x10000);                 // version
    put32(out, 88 + 20);                 // bytes in the file
    put32(out, 2);                       // records
    put16(out, 1);                       // handles
    put16(out, 0);
    put32(out, 0);  // description: none
    put32(out, 0);
    put32(out, 0);                        // palette entries
    out.append(original.substr(72, 16));  // szlDevice, szlMillimeters
    put32(out, 14);                       // EMR_EOF
    put32(out, 20);
    put32(out, 0);
    put32(out, 16);
    put32(out, 20);
    return out;
}

// A Windows metafile with its placeable header (the original's bounding box and resolution) and an
// end record only.
std::string blank_wmf(std::string_view original) {
    std::string out;
    const bool placeable = original.size() >= 22 && get32(original, 0) == 0x9AC6CDD7;
    if (placeable) {
        std::string head;
        put32(head, 0x9AC6CDD7);
        put16(head, 0);
        head.append(original.substr(6, 10));  // bounding box, units per inch
        put32(head, 0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < head.size(); i += 2)
            sum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(head[i]) |
                                              static_cast<unsigned char>(head[i + 1]) << 8);
        put16(head, sum);
        out = head;
    }
    put16(out, 1);       // memory metafile
    put16(out, 9);       // header words
    put16(out, 0x0300);  // version
    put32(out, 9 + 3);   // file size in words
    put16(out, 0);       // objects
    put32(out, 3);       // largest record in words
    put16(out, 0);
    put32(out, 3);  // META_EOF
    put16(out, 0);
    return out;
}

std::string white_pixel_bmp() {
    std::string out = "BM";
    put32(out, 14 + 40 + 4);
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, 1);
    put32(out, 1);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, 4);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    out += std::string("\xFF\xFF\xFF\x00", 4);
    return out;
}

const std::string_view kWhitePixelGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44"
    "\x01\x00\x3B",
    35);

}  // namespace

void drop_thumbnail(zip::PartList& entries) {
    std::vector<std::string> thumbs;
    for (auto& [name, bytes] : entries)
        if (ascii_lower(name).starts_with("docprops/thumbnail.")) thumbs.push_back(name);
    for (auto& [name, bytes] : entries) {
        if (name != "_rels/.rels") continue;
        const auto read = xml_text(bytes);
        if (!read) continue;
        const std::string_view xml = read->utf8;
        const auto tree = XmlTree::parse(xml, name);
        if (!tree) continue;
        // The relationship of the thumbnail, by its type, also when its part has another name.
        std::vector<std::pair<std::size_t, std::size_t>> cuts;
        for (const Relationship& r : relationships(*tree)) {
            if (!r.type.ends_with("/metadata/thumbnail")) continue;
            if (r.has_target)
                if (auto part = resolve_part("", r.target)) thumbs.push_back(std::move(*part));
            cuts.emplace_back(tree->start(r.element), tree->end(r.element));
        }
        const std::string out = cut_out(xml, cuts);
        if (out != xml) bytes = xml_bytes(*read, out);
    }
    if (thumbs.empty()) return;
    std::erase_if(entries,
                  [&](const auto& e) { return std::find(thumbs.begin(), thumbs.end(), e.first) != thumbs.end(); });
    for (auto& [name, bytes] : entries)
        if (name == "[Content_Types].xml")
            if (const auto read = xml_text(bytes)) bytes = xml_bytes(*read, drop_content_types(read->utf8, thumbs));
}

bool is_embedded_object(std::string_view name, std::string_view bytes) {
    const std::string n = ascii_lower(name);
    return n.find("/embeddings/") != std::string::npos || n.starts_with("embeddings/") ||
           bytes.starts_with("PK\x03\x04");
}

std::optional<FileKind> package_kind(std::string_view bytes) {
    if (!bytes.starts_with("PK\x03\x04")) return std::nullopt;
    auto entries = read_zip(bytes);
    if (!entries) return std::nullopt;
    for (const auto& name : entries->names) {
        if (name == "word/document.xml") return FileKind::Word;
        if (name == "xl/workbook.xml") return FileKind::Excel;
        if (name == "ppt/presentation.xml") return FileKind::PowerPoint;
    }
    return std::nullopt;
}

std::string emptied_object(std::string_view bytes) {
    if (!bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return {};
    // A version 3 compound file of three 512-byte sectors: header, allocation table, directory
    // holding the root storage alone.
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    std::string out("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');  // class id
    put16(out, 0x003E);    // minor version
    put16(out, 0x0003);    // major version
    put16(out, 0xFFFE);    // byte order
    put16(out, 9);         // sector shift
    put16(out, 6);         // mini sector shift
    out.append(6, '\0');
    put32(out, 0);     // directory sectors (version 3)
    put32(out, 1);     // allocation table sectors
    put32(out, 1);     // first directory sector
    put32(out, 0);     // transaction
    put32(out, 4096);  // mini stream cutoff
    put32(out, kEnd);  // mini allocation table: none
    put32(out, 0);
    put32(out, kEnd);  // further allocation-table lists: none
    put32(out, 0);
    put32(out, 0);  // the allocation table is sector 0
    for (int i = 1; i < 109; ++i) put32(out, kFree);
    // Sector 0: the allocation table.
    put32(out, kFatSector);
    put32(out, kEnd);
    for (int i = 2; i < 128; ++i) put32(out, kFree);
    // Sector 1: the directory, the root entry and three unused entries.
    const std::u16string root = u"Root Entry";
    std::string entry;
    for (char16_t c : root) put16(entry, c);
    entry.append(64 - entry.size(), '\0');
    put16(entry, static_cast<std::uint32_t>((root.size() + 1) * 2));
    entry += '\x05';  // root storage
    entry += '\x01';  // black
    put32(entry, kFree);
    put32(entry, kFree);
    put32(entry, kFree);
    entry.append(16 + 4 + 16, '\0');  // class id, state, times
    put32(entry, kEnd);               // first sector of the mini stream: none
    put32(entry, 0);
    put32(entry, 0);
    out += entry;
    for (int i = 0; i < 3; ++i) {
        std::string unused(64 + 2 + 2, '\0');
        put32(unused, kFree);
        put32(unused, kFree);
        put32(unused, kFree);
        unused.append(128 - unused.size(), '\0');
        out += unused;
    }
    return out;
}

bool is_picture(std::string_view name) {
    const std::string n = ascii_lower(name);
    for (std::string_view ext : {".emf", ".wmf", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".emz",
                                 ".wmz", ".svg", ".wdp", ".jxr", ".pict", ".pct"})
        if (n.ends_with(ext)) return true;
    return false;
}

std::optional<std::string> blank_picture(std::string_view bytes) {
    if (bytes.size() >= 88 && get32(bytes, 0) == 1 && get32(bytes, 40) == 0x464D4520) return blank_emf(bytes);
    if ((bytes.size() >= 22 && get32(bytes, 0) == 0x9AC6CDD7) ||
        (bytes.size() >= 18 && (bytes.starts_with(std::string_view("\x01\x00\x09\x00", 4)) ||
                                bytes.starts_with(std::string_view("\x02\x00\x09\x00", 4)))))
        return blank_wmf(bytes);
    RgbImage white;
    white.width = white.height = 1;
    white.pixels = {255, 255, 255};
    if (bytes.starts_with("\x89PNG")) {
        if (auto png = image::encode_png(white)) return std::move(*png);
        return std::nullopt;
    }
    if (bytes.starts_with("\xFF\xD8")) {
        if (auto jpeg = image::encode_jpeg(white)) return std::move(*jpeg);
        return std::nullopt;
    }
    if (bytes.starts_with("GIF8")) return std::string(kWhitePixelGif);
    if (bytes.starts_with("BM")) return white_pixel_bmp();
    return std::nullopt;
}

std::set<std::size_t> preview_pictures(const zip::PartList& entries, const std::set<std::size_t>& objects) {
    std::set<std::size_t> previews;
    if (objects.empty()) return previews;
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);

    for (std::size_t p = 0; p < entries.size(); ++p) {
        const std::string& part = entries[p].first;
        if (part.ends_with(".rels")) continue;
        const auto rels = index.find(rels_of(part));
        if (rels == index.end()) continue;
        // rId → entry index, for the relationships of this part that name an entry.
        std::map<std::string, std::size_t> targets;
        const auto rels_read = xml_text(entries[rels->second].second);
        if (!rels_read) continue;
        const auto rels_tree = XmlTree::parse(rels_read->utf8, rels->first);
        if (!rels_tree) continue;
        for (const Relationship& r : relationships(*rels_tree)) {
            if (r.id.empty() || !r.has_target || r.external()) continue;
            const auto path = resolve_part(folder_of(part), r.target);
            if (!path) continue;
            const auto entry = index.find(*path);
            if (entry != index.end()) targets.emplace(r.id, entry->second);
        }
        bool names_object = false;
        for (const auto& [id, entry] : targets) names_object |= objects.contains(entry);
        if (!names_object) continue;

        // Every container element collects the entries it and its descendants refer to (by an
        // attribute holding a relationship's id); one that refers to an embedded object, or is a
        // legacy drawing's picture object (a sheet's embedded object in VML), gives up the
        // pictures among them.
        struct Container {
            std::vector<std::size_t> refs;
            bool object = false;
        };
        std::map<pugi::xml_node, Container> containers;
        const auto read = xml_text(entries[p].second);
        if (!read) continue;
        const auto tree = XmlTree::parse(read->utf8, part);
        if (!tree) continue;
        for_each_node(tree->root().parent(), [&](pugi::xml_node n) {
            if (n.type() != pugi::node_element) return false;
            for (pugi::xml_attribute a : n.attributes()) {
                const std::string_view name = a.name(), value = a.value();
                const bool pict = name.ends_with("ObjectType") && value == "Pict";
                const auto target = targets.find(std::string(value));
                if (!pict && target == targets.end()) continue;
                for (pugi::xml_node up = n; up && up.type() == pugi::node_element; up = up.parent()) {
                    const std::string_view local = local_name(up.name());
                    if (local != "object" && local != "graphicFrame" && local != "oleObj" && local != "oleObject" &&
                        local != "AlternateContent" && local != "shape")
                        continue;
                    Container& c = containers[up];
                    if (pict) c.object = true;
                    if (target == targets.end()) continue;
                    c.refs.push_back(target->second);
                    if (objects.contains(target->second)) c.object = true;
                }
            }
            return true;
        });
        for (const auto& [node, c] : containers)
            if (c.object)
                for (std::size_t r : c.refs)
                    if (is_picture(entries[r].first)) previews.insert(r);
    }
    return previews;
}

}  // namespace quorl::office

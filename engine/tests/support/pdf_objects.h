// A PDF assembled from object texts, for tests of the PDF readers: any object, any font, any image.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorl::testpdf {

// Object numbers are 1-based positions in bodies_: the first reserve or add returns 1, so number N
// is bodies_[N-1].
class Objects {
public:
    // Reserves an object number; its body is set later.
    int reserve() {
        bodies_.emplace_back();
        return static_cast<int>(bodies_.size());
    }
    int add(std::string body) {
        bodies_.push_back(std::move(body));
        return static_cast<int>(bodies_.size());
    }
    // `id` must be a number returned by reserve or add on this object, in 1..count().
    void set(int id, std::string body) { bodies_[static_cast<std::size_t>(id - 1)] = std::move(body); }
    // /Length counts only the bytes of `data`, not the newlines around it.
    int stream(const std::string& dict_extra, const std::string& data) {
        return add("<< /Length " + std::to_string(data.size()) + dict_extra + " >>\nstream\n" + data + "\nendstream");
    }
    std::size_t count() const { return bodies_.size(); }

    // The file, with `root` as the catalog.
    std::string bytes(int root, const std::string& trailer_extra = "") const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            // Each object's byte offset is taken before its "N 0 obj" line is appended, because
            // the xref table points at that line.
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        // The table starts at object 0 and has count()+1 entries; entry 0 is the fixed free head.
        out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t off : offsets) {
            char buf[32];
            // Each entry has a ten-digit zero-padded offset and generation 00000, so an object at
            // byte 15 gives "0000000015 00000 n \n".
            std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
            out += buf;
        }
        // /Size includes object 0, and startxref gives the byte position of the "xref" keyword.
        out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + std::to_string(root) + " 0 R" +
               trailer_extra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<std::string> bodies_;
};

inline std::string ref(int id) { return std::to_string(id) + " 0 R"; }

// A document of pages given as (page dictionary extra entries, resources, content); returns the bytes.
struct SimplePage {
    std::string resources = "<< >>";
    std::string content;
    std::string extra;  // e.g. " /Rotate 90"
    std::string media = "[0 0 595 842]";
};

// The catalog and page tree are reserved before any page so pages can name the tree as /Parent;
// their bodies are set once the kids list is known.
inline std::string simple_pdf(Objects& o, const std::vector<SimplePage>& pages) {
    const int catalog = o.reserve();
    const int tree = o.reserve();
    std::string kids;
    for (const SimplePage& p : pages) {
        const int content = o.stream("", p.content);
        const int page = o.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox " + p.media + " /Resources " +
                               p.resources + " /Contents " + ref(content) + p.extra + " >>");
        kids += ref(page) + " ";
    }
    o.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    o.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    return o.bytes(catalog);
}

// Writes a PDF hex string, two uppercase digits per byte with the high nibble first, so "A" gives
// "<41>"; the unsigned char keeps bytes above 0x7F in range.
inline std::string hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out + ">";
}

}  // namespace quorl::testpdf

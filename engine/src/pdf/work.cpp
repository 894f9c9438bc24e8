// What a page of a PDF would make the rendering library do, counted before the library is given the
// file. The library parses a page whole when it loads it, drawing every form XObject anew each time
// the page draws it: a few kilobytes of forms nested twenty deep, each drawing the next twice, become
// a million forms and gigabytes of memory. A JPEG of thousands of progressive scans takes a minute to
// decode. Here every content stream is read once (a stream shared by many pages or forms is counted
// from its first reading), and what it draws is multiplied out through the forms.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "pdf_internal.h"
#include "quorl/pdf.h"

namespace quorl::pdf {

namespace {

// Saturating sums: a count past the limits is refused anyway.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// What one content stream does by itself: its operators, and the XObjects it draws by name with how
// often.
struct Content {
    std::uint64_t operators = 0;
    std::map<std::string, std::uint64_t> draws;
};

// What drawing something costs all in: operators, forms drawn, and the worst JPEG among its images.
struct Cost {
    std::uint64_t operators = 0;
    std::uint64_t forms = 0;
    std::uint64_t jpeg_scans = 0;
};

Content read_content(const std::string& data) {
    Content out;
    auto input = std::make_shared<BufferInputSource>("content", data);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string last_name;
    while (true) {
        QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        const auto type = token.getType();
        if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad) break;
        if (type == QPDFTokenizer::tt_name) {
            last_name = token.getValue();
            continue;
        }
        if (type != QPDFTokenizer::tt_word) continue;
        ++out.operators;
        const std::string& op = token.getValue();
        if (op == "Do" && !last_name.empty()) ++out.draws[last_name];
        // An inline image's data is read as one token.
        if (op == "ID") tokenizer.expectInlineImage(input);
        last_name.clear();
    }
    return out;
}

// The number of scans of a JPEG file (its start-of-scan markers), read from its markers without
// decoding anything.
std::uint64_t jpeg_scans(std::string_view b) {
    std::uint64_t scans = 0;
    std::size_t i = 2;
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) return 0;
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) {
            ++i;
            continue;
        }
        const auto marker = static_cast<unsigned char>(b[i + 1]);
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(b[i + 2])) << 8) |
                                   static_cast<unsigned char>(b[i + 3]);
        i += 2 + length;
        if (marker != 0xDA) continue;
        ++scans;
        // The entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (i + 1 < b.size()) {
            if (static_cast<unsigned char>(b[i]) == 0xFF) {
                const auto next = static_cast<unsigned char>(b[i + 1]);
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
            }
            ++i;
        }
    }
    return scans;
}

class Counter {
public:
    // The cost of a page: its content streams and what they draw through its resources.
    Cost page(QPDFPageObjectHelper page) {
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        Cost total;
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        std::vector<QPDFObjectHandle> streams;
        if (contents.isArray()) streams = contents.getArrayAsVector();
        else streams.push_back(contents);
        for (QPDFObjectHandle& s : streams)
            if (s.isStream()) total = sum(total, drawn(content_of(s), resources, 0));
        return total;
    }

private:
    static Cost sum(Cost a, const Cost& b) {
        a.operators = add(a.operators, b.operators);
        a.forms = add(a.forms, b.forms);
        a.jpeg_scans = std::max(a.jpeg_scans, b.jpeg_scans);
        return a;
    }

    // A stream's own content, read once.
    const Content& content_of(QPDFObjectHandle stream) {
        const QPDFObjGen id = stream.getObjGen();
        if (id.isIndirect())
            if (auto it = contents_.find(id); it != contents_.end()) return it->second;
        Content read;
        try {
            read = read_content(stream_data(stream, qpdf_dl_generalized, kMaxStreamBytes));
        } catch (const std::exception&) {
            // A stream that cannot be read draws nothing here; the library finds it unreadable too.
        }
        if (!id.isIndirect()) return scratch_.emplace_back(std::move(read));
        return contents_.emplace(id, std::move(read)).first->second;
    }

    // The cost of a content with `resources` for the names it draws.
    Cost drawn(const Content& content, QPDFObjectHandle resources, int depth) {
        Cost total{content.operators, 0, 0};
        if (content.draws.empty()) return total;
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (!xobjects.isDictionary()) return total;
        for (const auto& [name, times] : content.draws) {
            QPDFObjectHandle x = xobjects.getKey(name);
            if (!x.isStream()) continue;
            const Cost one = xobject(x, resources, depth);
            total.operators = add(total.operators, mul(one.operators, times));
            total.forms = add(total.forms, mul(one.forms, times));
            total.jpeg_scans = std::max(total.jpeg_scans, one.jpeg_scans);
        }
        return total;
    }

    // The cost of drawing an XObject once: a form's content through its own resources (its drawer's
    // when it has none), an image's JPEG scans.
    Cost xobject(QPDFObjectHandle x, QPDFObjectHandle outer, int depth) {
        const QPDFObjGen id = x.getObjGen();
        if (auto it = costs_.find(id); it != costs_.end()) return it->second;
        QPDFObjectHandle dict = x.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        Cost cost;
        if (subtype.isName() && subtype.getName() == "/Image") {
            cost.jpeg_scans = image_scans(x);
        } else if (subtype.isName() && subtype.getName() == "/Form") {
            // A form drawing itself, or nested beyond any real document, draws nothing more: the
            // library stops such nesting too.
            if (depth >= kMaxFormNesting || busy_.contains(id)) return cost;
            busy_.insert(id);
            QPDFObjectHandle own = dict.getKey("/Resources");
            cost = drawn(content_of(x), own.isDictionary() ? own : outer, depth + 1);
            cost.forms = add(cost.forms, 1);
            busy_.erase(id);
        }
        // A form without resources of its own draws through its drawer's, which differ from drawer to
        // drawer: its cost is kept only when it has its own.
        if (!(subtype.isName() && subtype.getName() == "/Form" && !dict.getKey("/Resources").isDictionary()))
            costs_.emplace(id, cost);
        return cost;
    }

    static std::uint64_t image_scans(QPDFObjectHandle image) {
        QPDFObjectHandle filter = image.getDict().getKey("/Filter");
        std::string last;
        if (filter.isName()) last = filter.getName();
        else if (filter.isArray() && filter.getArrayNItems() > 0 &&
                 filter.getArrayItem(filter.getArrayNItems() - 1).isName())
            last = filter.getArrayItem(filter.getArrayNItems() - 1).getName();
        if (last != "/DCTDecode") return 0;
        try {
            return jpeg_scans(stream_data(image, qpdf_dl_generalized, kMaxStreamBytes));
        } catch (const std::exception&) {
            return 0;
        }
    }

    std::map<QPDFObjGen, Content> contents_;
    std::vector<Content> scratch_;
    std::map<QPDFObjGen, Cost> costs_;
    std::set<QPDFObjGen> busy_;
};

std::string page_name(std::size_t index) { return "第 " + std::to_string(index + 1) + " 页"; }

}  // namespace

Result<void> check_page_work(std::string_view bytes) {
    std::unique_ptr<QPDF> doc;
    try {
        doc = load(bytes);
    } catch (const std::exception&) {
        // What qpdf cannot read is left to the rendering library, which refuses or repairs it.
        return {};
    }
    try {
        Counter counter;
        std::size_t index = 0;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*doc).getAllPages()) {
            const Cost cost = counter.page(page);
            if (cost.operators > kMaxPageOperators || cost.forms > kMaxPageForms)
                return fail(page_name(index) + "的内容过于庞杂（展开后要画 " + std::to_string(cost.operators) +
                                " 个图形指令、" + std::to_string(cost.forms) +
                                " 个图形组），打开它会耗尽内存，已拒绝：请用 PDF 阅读器「打印为 PDF」后再试",
                            Error::Code::TooLarge);
            if (cost.jpeg_scans > kMaxJpegScans)
                return fail(page_name(index) + "的图片是有 " + std::to_string(cost.jpeg_scans) +
                                " 个扫描段的 JPEG（正常的不过十来个），可能已损坏或是特意构造的文件，不予打开",
                            Error::Code::TooLarge);
            ++index;
        }
    } catch (const std::exception&) {
        return {};
    }
    return {};
}

}  // namespace quorl::pdf

// The workbook reader: globals (sheet list, shared strings, cell formats, code page, date system),
// then one sheet's cells on request.
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <variant>

#include "biff.h"
#include "util/text_codec.h"
#include "quorl/xls.h"

namespace quorl::xls {

namespace {

using namespace biff;

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kWorksheet = 0x0010;
constexpr std::uint16_t kMacroSheet = 0x0040;
// Days from 1899-12-30 to 1904-01-01: a serial of the 1904 date system plus this is one of the 1900
// system.
constexpr double k1904Offset = 1462;

// --- 8-bit text of BIFF5 workbooks ---

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter open_codepage(std::uint16_t codepage) {
    std::vector<std::string> names;
    switch (codepage) {
        case 367: names = {"US-ASCII"}; break;
        case 1200:  // UTF-16 is not an 8-bit code page; such files write Latin-1 text
        case 32769: names = {"windows-1252"}; break;
        case 10000:
        case 32768: names = {"macintosh"}; break;
        default:
            names = {"windows-" + std::to_string(codepage), "cp" + std::to_string(codepage),
                     "ibm-" + std::to_string(codepage)};
    }
    for (const auto& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        Converter c(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && c) return c;
    }
    return nullptr;
}

std::string decode_8bit(UConverter* conv, std::string_view bytes) {
    if (bytes.empty()) return {};
    ucnv_reset(conv);
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || n < 0) return std::string(bytes.size(), '?');
    units.resize(static_cast<std::size_t>(n));
    return codec::utf16(units);
}

// --- Strings ---

// The bodies of `first` and of the CONTINUE records that follow it (consumed from `recs`).
Pieces with_continues(std::string_view first, Records& recs) {
    std::vector<std::string_view> pieces{first};
    while (auto r = recs.peek()) {
        if (r->type != kContinue) break;
        pieces.push_back(r->body);
        recs.next();
    }
    return Pieces(std::move(pieces));
}

// A BIFF8 string whose character count takes `count_bytes` bytes (1 or 2), then an option byte and
// the characters; rich-text runs and the phonetic block, when the options announce them, are read
// past. None when the bytes end first.
std::optional<std::string> unicode_string(Pieces& p, int count_bytes) {
    std::optional<std::uint32_t> count;
    if (count_bytes == 1) {
        if (auto b = p.byte()) count = *b;
    } else if (auto w = p.word()) {
        count = *w;
    }
    if (!count) return std::nullopt;
    const auto options = p.byte();
    if (!options) return std::nullopt;
    std::uint32_t runs = 0, phonetic = 0;
    if (*options & 0x08) {
        const auto r = p.word();
        if (!r) return std::nullopt;
        runs = *r;
    }
    if (*options & 0x04) {
        const auto e = p.dword();
        if (!e) return std::nullopt;
        phonetic = *e;
    }
    std::u16string units;
    if (!p.chars(*count, (*options & 0x01) != 0, units)) return std::nullopt;
    if (!p.raw(std::size_t{runs} * 4) || !p.raw(phonetic)) return std::nullopt;
    return codec::utf16(units);
}

// An 8-bit string of a BIFF5 record: the count (1 or 2 bytes), then the bytes. Raw bytes, converted
// later with the workbook's code page.
std::optional<std::string> byte_string(std::string_view body, std::size_t at, int count_bytes) {
    if (body.size() < at + count_bytes) return std::nullopt;
    const std::size_t count = count_bytes == 1 ? static_cast<unsigned char>(body[at]) : u16(body, at);
    at += count_bytes;
    if (body.size() - at < count) return std::nullopt;
    return std::string(body.substr(at, count));
}

// The shared strings of a BIFF8 SST record and its continuations. A table cut short by damage keeps
// the strings read so far.
std::vector<std::string> shared_strings(Pieces p, std::size_t bytes) {
    std::vector<std::string> table;
    const auto total = p.dword();
    const auto unique = p.dword();
    if (!total || !unique) return table;
    // Every string takes at least three bytes: the count is bounded by the bytes, not trusted.
    table.reserve(std::min<std::size_t>(*unique, bytes / 3));
    for (std::uint32_t i = 0; i < *unique; ++i) {
        auto s = unicode_string(p, 2);
        if (!s) break;
        table.push_back(std::move(*s));
    }
    return table;
}

std::string column_letters(std::uint32_t col) {
    std::string letters;
    std::uint64_t c = col;
    while (true) {
        letters.insert(letters.begin(), static_cast<char>('A' + c % 26));
        if (c < 26) break;
        c = c / 26 - 1;
    }
    return letters;
}

std::string cell_ref(std::uint32_t row, std::uint32_t col) { return column_letters(col) + std::to_string(row + 1); }

}  // namespace

std::string_view error_name(std::uint8_t code) {
    switch (code) {
        case 0x00: return "Null";
        case 0x07: return "Div0";
        case 0x0F: return "Value";
        case 0x17: return "Ref";
        case 0x1D: return "Name";
        case 0x24: return "Num";
        case 0x2A: return "NA";
        case 0x2B: return "GettingData";
        default: return {};
    }
}

Result<Workbook> Workbook::from_stream(std::string stream) {
    Workbook wb;
    wb.stream_ = std::move(stream);
    const std::string_view s = wb.stream_;
    Records recs(s, 0);

    const auto bof = recs.next();
    if (!bof || bof->type != kBof || bof->body.size() < 4) return fail("不是 Excel 工作簿（没有找到工作簿的开始记录）");
    const std::uint16_t version = u16(bof->body, 0);
    if (version != kBiff8 && version != kBiff5) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(version));
        return fail(std::string("不支持这个版本的 Excel 文件（BIFF 版本 0x") + hex + "）", Error::Code::Unsupported);
    }
    if (u16(bof->body, 2) != kGlobals) return fail("不是 Excel 工作簿（没有找到工作簿的开始记录）");
    wb.biff5_ = version == kBiff5;

    std::map<std::uint16_t, std::string> formats;  // BIFF5: raw bytes until the code page is known
    std::vector<std::uint16_t> xf_formats;
    struct RawSheet {
        std::uint32_t offset;
        std::string name;  // BIFF5: raw bytes
        bool listed;
        SheetState state;
    };
    std::vector<RawSheet> raw_sheets;
    // The supporting workbooks in order (true: this workbook itself), and the external-sheet table:
    // (supporting workbook, first sheet, last sheet).
    std::vector<bool> supbooks;
    std::vector<std::array<std::uint16_t, 3>> xtis;

    bool globals_end = false;
    while (!globals_end) {
        const auto r = recs.next();
        if (!r) break;  // a stream cut short ends the globals too
        const std::string_view body = r->body;
        switch (r->type) {
            case kEof: globals_end = true; break;
            case kFilePass: return fail("文件设置了打开密码，请先在 Office 里取消密码", Error::Code::Password);
            case kCodePage:
                if (body.size() >= 2) wb.codepage_ = u16(body, 0);
                break;
            case kDateMode:
                if (body.size() >= 2) wb.date1904_ = u16(body, 0) != 0;
                break;
            case kFormat: {
                if (body.size() < 2) break;
                const std::uint16_t index = u16(body, 0);
                std::optional<std::string> code;
                if (wb.biff5_) {
                    code = byte_string(body, 2, 1);
                } else {
                    Pieces p = with_continues(body.substr(2), recs);
                    code = unicode_string(p, 2);
                }
                if (code) formats[index] = std::move(*code);
                break;
            }
            case kXf:
                if (body.size() >= 4) xf_formats.push_back(u16(body, 2));
                break;
            case kBoundSheet: {
                if (body.size() < 6) break;
                const std::uint32_t offset = u32(body, 0);
                const std::uint8_t type = static_cast<std::uint8_t>(body[5]);
                std::optional<std::string> name;
                if (wb.biff5_) {
                    name = byte_string(body, 6, 1);
                } else {
                    Pieces p({body.substr(6)});
                    name = unicode_string(p, 1);
                }
                // Worksheets (dialog sheets too) and macro sheets hold cells; charts and modules none.
                const auto visibility = static_cast<std::uint8_t>(body[4]) & 3;
                const SheetState state = visibility == 1   ? SheetState::Hidden
                                         : visibility == 2 ? SheetState::VeryHidden
                                                           : SheetState::Visible;
                raw_sheets.push_back({offset, name.value_or(std::string()), type == 0 || type == 1, state});
                break;
            }
            case kSupBook:
                // This workbook's own entry: the sheet count, then the marker 0x0401.
                supbooks.push_back(body.size() == 4 && u16(body, 2) == 0x0401);
                break;
            case kExternSheet:
                if (!wb.biff5_) {
                    Pieces p = with_continues(body, recs);
                    const auto count = p.word();
                    for (std::uint32_t k = 0; count && k < *count; ++k) {
                        const auto book = p.word(), first = p.word(), last = p.word();
                        if (!book || !first || !last) break;
                        xtis.push_back({*book, *first, *last});
                    }
                }
                break;
            case kSst:
                if (!wb.biff5_) wb.sst_ = shared_strings(with_continues(body, recs), s.size());
                break;
            default: break;
        }
    }

    Converter conv;
    if (wb.biff5_) {
        conv = open_codepage(wb.codepage_);
        if (!conv) return fail("不支持的代码页 " + std::to_string(wb.codepage_), Error::Code::Unsupported);
        for (auto& [index, code] : formats) code = decode_8bit(conv.get(), code);
    }

    wb.xf_date_.reserve(xf_formats.size());
    for (const std::uint16_t f : xf_formats) {
        const auto defined = formats.find(f);
        wb.xf_date_.push_back(defined != formats.end() ? is_date_format(defined->second) : is_builtin_date_format(f));
    }

    std::unordered_set<std::uint32_t> seen;
    std::vector<std::optional<std::size_t>> listed_of;  // by BOUNDSHEET position
    for (const auto& raw : raw_sheets) {
        wb.offsets_.push_back(raw.offset);
        listed_of.push_back(raw.listed ? std::optional<std::size_t>(wb.names_.size()) : std::nullopt);
        if (!raw.listed) continue;
        wb.states_.push_back(raw.state);
        SheetPos pos;
        pos.offset = raw.offset;
        pos.duplicate = !seen.insert(raw.offset).second;
        wb.sheets_.push_back(pos);
        wb.names_.push_back(wb.biff5_ ? decode_8bit(conv.get(), raw.name) : raw.name);
    }
    std::sort(wb.offsets_.begin(), wb.offsets_.end());
    for (const auto& [book, first, last] : xtis) {
        const bool own = book < supbooks.size() && supbooks[book] && first == last && first < listed_of.size();
        wb.xti_.push_back(own ? listed_of[first] : std::nullopt);
    }
    return wb;
}

namespace {

// The cells of one worksheet, gathered record by record in the order of the stream (the records of
// embedded substreams left out by the caller), then put in row-major order.
class SheetCells {
public:
    SheetCells(bool biff5, bool date1904, const std::vector<bool>& xf_date, const std::vector<std::string>& sst,
               UConverter* conv)
        : biff5_(biff5), date1904_(date1904), xf_date_(xf_date), sst_(sst), conv_(conv) {}

    // Reads one record (more with its CONTINUE records from `recs`); false after a failure, which
    // take_failure() then gives.
    bool read(const biff::Record& r, biff::Records& recs) {
        const std::string_view body = r.body;
        if (r.type != kString && r.type != kContinue && r.type != 0x04BC && r.type != 0x0221 && r.type != 0x0236)
            pending_string_ = kNone;  // only shared-formula, array and table records may come between

        const bool cell_record = r.type == kNumber || r.type == kRk || r.type == kLabelSst || r.type == kLabel ||
                                 r.type == kRString || r.type == kBoolErr || r.type == kFormula || r.type == kMulRk;
        if (cell_record && body.size() < 6) return true;  // too short to name its cell: passed over
        const std::uint32_t row = cell_record ? u16(body, 0) : 0;
        const std::uint32_t col = cell_record ? u16(body, 2) : 0;
        const std::uint16_t xf = cell_record ? u16(body, 4) : 0;

        switch (r.type) {
            case kNumber: return body.size() < 14 || add(row, col, number(f64(body, 6), xf));
            case kRk:
                if (body.size() < 10) return true;
                return add(row, col, rk_value(u32(body, 6), xf));
            case kMulRk: {
                // Row, first column, then (format, RK) pairs, then the last column; the pairs that
                // are whole are read, whatever the record's length says of the last column.
                const std::size_t n = (body.size() - 4) / 6;
                for (std::size_t k = 0; k < n; ++k)
                    if (!add(row, static_cast<std::uint32_t>(col + k),
                             rk_value(u32(body, 6 + 6 * k), u16(body, 4 + 6 * k))))
                        return false;
                return true;
            }
            case kLabelSst: {
                if (body.size() < 10) return true;
                const std::uint32_t isst = u32(body, 6);
                if (isst >= sst_.size()) {
                    failure_ =
                        Error("单元格 " + cell_ref(row, col) + " 指向不存在的共享字符串 " + std::to_string(isst));
                    return false;
                }
                return add(row, col, sst_[isst]);
            }
            case kLabel:
            case kRString: {
                std::optional<std::string> s = record_string(body.substr(6), recs);
                return !s || add(row, col, text(std::move(*s)));
            }
            case kBoolErr:
                if (body.size() < 8) return true;
                if (body[7] != 0) return add(row, col, CellError{static_cast<std::uint8_t>(body[6])});
                return add(row, col, static_cast<std::uint8_t>(body[6]) != 0);
            case kFormula: return body.size() < 14 || formula(body, row, col, xf);
            case kShrFmla:
                // The tokens of a shared formula, for the cells whose formula points at its first cell.
                if (body.size() >= 10 && !biff5_) {
                    const std::size_t cce = std::min<std::size_t>(u16(body, 8), body.size() - 10);
                    shared_[{u16(body, 0), static_cast<std::uint8_t>(body[4])}] = std::string(body.substr(10, cce));
                }
                return true;
            case kString:
                if (pending_string_ != kNone) {
                    std::optional<std::string> s = record_string(body, recs);
                    if (s) cells_[pending_string_].value = text(std::move(*s));
                    pending_string_ = kNone;
                }
                return true;
            default: return true;
        }
    }

    Error take_failure() { return std::move(*failure_); }

    // The range of the cells read: row-major order (of two records for one cell the later one counts),
    // the formulas kept to work out zero results with their shared tokens, the bounds.
    void finish(UsedRange& range) {
        // Files write their records in this order already; only others are sorted.
        const auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
        if (!std::is_sorted(cells_.begin(), cells_.end(), before))
            std::stable_sort(cells_.begin(), cells_.end(), before);
        range.cells.reserve(cells_.size());
        for (auto& c : cells_) {
            if (!range.cells.empty() && range.cells.back().row == c.row && range.cells.back().col == c.col)
                range.cells.back() = std::move(c);
            else range.cells.push_back(std::move(c));
        }
        // A shared formula's cells point at the first cell of its range; they take its tokens.
        for (Formula& f : formulas_) {
            if (f.shared) {
                if (f.tokens.size() < 5) continue;
                const auto found = shared_.find({u16(f.tokens, 1), u16(f.tokens, 3)});
                if (found == shared_.end()) continue;
                f.tokens = found->second;
            }
            range.formulas.push_back(std::move(f));
        }
        if (!range.cells.empty()) {
            range.first_row = range.cells.front().row;
            range.last_row = range.cells.back().row;
            range.first_col = range.last_col = range.cells.front().col;
            for (const auto& c : range.cells) {
                range.first_col = std::min(range.first_col, c.col);
                range.last_col = std::max(range.last_col, c.col);
            }
        }
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool is_date(std::uint16_t xf) const { return xf < xf_date_.size() && xf_date_[xf]; }
    Value number(double v, std::uint16_t xf) const {
        if (is_date(xf)) return DateTime{date1904_ ? v + k1904Offset : v};
        return v;
    }
    Value rk_value(std::uint32_t bits, std::uint16_t xf) const {
        const Rk rk = decode_rk(bits);
        return rk.integer && !is_date(xf) ? Value(rk.int_value) : number(rk.value, xf);
    }
    std::string text(std::string raw) const { return biff5_ ? decode_8bit(conv_, raw) : raw; }
    // The string at the start of `from` (with CONTINUE records for BIFF8); nullopt when damaged.
    std::optional<std::string> record_string(std::string_view from, biff::Records& recs) const {
        if (biff5_) return byte_string(from, 0, 2);
        biff::Pieces p = with_continues(from, recs);
        return unicode_string(p, 2);
    }
    bool add(std::uint32_t row, std::uint32_t col, Value v) {
        if (col > kMaxColumn) {
            failure_ = Error("单元格 " + cell_ref(row, col) + " 的列超出了 16384 列的上限", Error::Code::TooLarge);
            return false;
        }
        cells_.push_back(Cell{row, col, std::move(v)});
        return true;
    }
    bool formula(std::string_view body, std::uint32_t row, std::uint32_t col, std::uint16_t xf) {
        // The cached result: a double, or a tagged non-number when the top word is FFFF.
        if (u16(body, 12) != 0xFFFF) {
            const double cached = f64(body, 6);
            if (!add(row, col, number(cached, xf))) return false;
            // A 0 may be no result at all: the tokens are kept to work it out.
            if (cached == 0 && !biff5_ && body.size() >= 22 && !is_date(xf)) {
                const std::string_view tokens = body.substr(22, std::min<std::size_t>(u16(body, 20), body.size() - 22));
                const bool shared = !tokens.empty() && tokens[0] == 0x01;
                formulas_.push_back(Formula{row, col, std::string(tokens), shared});
            }
            return true;
        }
        switch (static_cast<std::uint8_t>(body[6])) {
            case 0:  // a string, in the STRING record that follows
                if (!add(row, col, std::string())) return false;
                pending_string_ = cells_.size() - 1;
                return true;
            case 1: return add(row, col, body[8] != 0);
            case 2: return add(row, col, CellError{static_cast<std::uint8_t>(body[8])});
            case 3: return add(row, col, std::string());
            default: return true;
        }
    }

    bool biff5_;
    bool date1904_;
    const std::vector<bool>& xf_date_;
    const std::vector<std::string>& sst_;
    UConverter* conv_;
    std::vector<Cell> cells_;
    std::size_t pending_string_ = kNone;  // a formula cell waiting for its STRING record
    std::optional<Error> failure_;
    std::vector<Formula> formulas_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> shared_;  // by (first row, first column)
};

}  // namespace

Result<UsedRange> Workbook::used_range(std::size_t index) const {
    const SheetPos& pos = sheets_.at(index);
    if (pos.duplicate) return fail("工作表的位置与另一张工作表相同");
    if (pos.offset >= stream_.size()) return fail("工作表的位置超出了文件范围");
    // A sheet's records end at its EOF, and at the latest where the next sheet begins, so the sheets
    // together never read more than the stream.
    const auto next = std::upper_bound(offsets_.begin(), offsets_.end(), pos.offset);
    biff::Records recs(stream_, pos.offset, next == offsets_.end() ? std::string_view::npos : *next);

    const auto bof = recs.next();
    if (!bof || bof->type != kBof || bof->body.size() < 4) return fail("工作表的数据已损坏（没有找到开始记录）");
    UsedRange range;
    const std::uint16_t type = u16(bof->body, 2);
    if (type != kWorksheet && type != kMacroSheet) return range;

    Converter conv;
    if (biff5_) conv = open_codepage(codepage_);  // opened before, in from_stream
    SheetCells cells(biff5_, date1904_, xf_date_, sst_, conv.get());
    std::size_t depth = 0;  // embedded substreams (charts on the sheet) have their own BOF..EOF
    while (auto r = recs.next()) {
        if (r->type == kBof) {
            ++depth;
            continue;
        }
        if (r->type == kEof) {
            if (depth == 0) break;
            --depth;
            continue;
        }
        if (depth > 0) continue;
        if (!cells.read(*r, recs)) return std::unexpected(cells.take_failure());
    }
    cells.finish(range);
    return range;
}

namespace {

// --- Working out formula results ---

// A value while calculating: nothing (an empty cell), a number, a text or a boolean.
using Calc = std::variant<std::monostate, double, std::string, bool>;

// A number as a formula joins it to text: at most 15 significant digits, in Excel's forms ("5",
// "0.3", "1E+20").
std::string number_as_text(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<std::int64_t>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string out = buf;
    for (char& c : out)
        if (c == 'e') c = 'E';
    return out;
}

class Calculator {
public:
    Calculator(std::vector<UsedRange>& sheets, const std::vector<std::optional<std::size_t>>& xti)
        : sheets_(sheets), xti_(xti) {
        for (std::size_t s = 0; s < sheets_.size(); ++s)
            for (std::size_t f = 0; f < sheets_[s].formulas.size(); ++f)
                index_[{s, sheets_[s].formulas[f].row, sheets_[s].formulas[f].col}] = {f, State::Pending};
    }

    void run() {
        for (std::size_t s = 0; s < sheets_.size(); ++s)
            for (const Formula& f : sheets_[s].formulas) (void)formula(s, f.row, f.col, 0);
        for (auto& sheet : sheets_) sheet.formulas.clear();
    }

private:
    enum class State { Pending, Busy, Done, Failed };
    using Key = std::tuple<std::size_t, std::uint32_t, std::uint32_t>;

    Cell* cell(std::size_t s, std::uint32_t row, std::uint32_t col) {
        auto& cells = sheets_[s].cells;
        const auto at =
            std::lower_bound(cells.begin(), cells.end(), std::make_pair(row, col),
                             [](const Cell& c, const auto& rc) { return std::make_pair(c.row, c.col) < rc; });
        return at != cells.end() && at->row == row && at->col == col ? &*at : nullptr;
    }

    // The value of a cell, a formula's worked out first; none when it cannot be known.
    std::optional<Calc> value(std::size_t s, std::uint32_t row, std::uint32_t col, int depth) {
        if (index_.count({s, row, col}) && !formula(s, row, col, depth)) return std::nullopt;
        const Cell* c = cell(s, row, col);
        if (!c) return Calc{};
        struct Visit {
            std::optional<Calc> operator()(std::int64_t n) const { return Calc{static_cast<double>(n)}; }
            std::optional<Calc> operator()(double d) const { return Calc{d}; }
            std::optional<Calc> operator()(const std::string& t) const { return Calc{t}; }
            std::optional<Calc> operator()(bool b) const { return Calc{b}; }
            std::optional<Calc> operator()(DateTime t) const { return Calc{t.serial}; }
            std::optional<Calc> operator()(CellError) const { return std::nullopt; }
        };
        return std::visit(Visit{}, c->value);
    }

    // Works out one formula and puts its result in its cell; false when it cannot be.
    bool formula(std::size_t s, std::uint32_t row, std::uint32_t col, int depth) {
        auto& [f, state] = index_.at({s, row, col});
        if (state == State::Done) return true;
        if (state != State::Pending || depth > 64) return false;  // a circle, or a chain too long
        state = State::Busy;
        const auto result = evaluate(s, sheets_[s].formulas[f], depth + 1);
        if (!result) {
            state = State::Failed;
            return false;
        }
        Cell* c = cell(s, row, col);
        if (c) {
            if (const auto* t = std::get_if<std::string>(&*result)) c->value = *t;
            else if (const auto* n = std::get_if<double>(&*result)) c->value = *n;
            else if (const auto* b = std::get_if<bool>(&*result)) c->value = *b;
            else c->value = 0.0;
        }
        state = State::Done;
        return true;
    }

    static std::optional<double> as_number(const Calc& v) {
        if (std::holds_alternative<std::monostate>(v)) return 0.0;
        if (const auto* n = std::get_if<double>(&v)) return *n;
        if (const auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
        return std::nullopt;  // text in arithmetic: left to Excel
    }
    static std::string as_text(const Calc& v) {
        if (const auto* n = std::get_if<double>(&v)) return number_as_text(*n);
        if (const auto* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
        if (const auto* t = std::get_if<std::string>(&v)) return *t;
        return {};
    }

    std::optional<Calc> evaluate(std::size_t s, const Formula& f, int depth) {
        const std::string_view t = f.tokens;
        std::vector<Calc> stack;
        std::size_t i = 0;
        const auto need = [&](std::size_t n) { return i + n <= t.size(); };
        const auto reference = [&](std::size_t sheet, std::uint16_t rw, std::uint16_t cl, bool relative) -> bool {
            std::int64_t r = rw, c = cl & 0x3FFF;
            if (relative) {
                if (cl & 0x8000) r = static_cast<std::int64_t>(f.row) + static_cast<std::int16_t>(rw);
                if (cl & 0x4000) c = static_cast<std::int64_t>(f.col) + static_cast<std::int8_t>(cl & 0xFF);
            }
            if (r < 0 || c < 0 || r > 0xFFFFF || c > kMaxColumn || stack.size() > 64) return false;
            const auto v = value(sheet, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c), depth);
            if (!v) return false;
            stack.push_back(*v);
            return true;
        };
        while (i < t.size()) {
            const auto ptg = static_cast<std::uint8_t>(t[i++]);
            switch (ptg) {
                case 0x03:
                case 0x04:
                case 0x05:
                case 0x06: {  // + - * /
                    if (stack.size() < 2) return std::nullopt;
                    const auto b = as_number(stack.back());
                    stack.pop_back();
                    const auto a = as_number(stack.back());
                    stack.pop_back();
                    if (!a || !b || (ptg == 0x06 && *b == 0)) return std::nullopt;
                    stack.push_back(ptg == 0x03 ? *a + *b : ptg == 0x04 ? *a - *b : ptg == 0x05 ? *a * *b : *a / *b);
                    break;
                }
                case 0x08: {  // &
                    if (stack.size() < 2) return std::nullopt;
                    std::string b = as_text(stack.back());
                    stack.pop_back();
                    std::string a = as_text(stack.back());
                    stack.pop_back();
                    stack.push_back(a + b);
                    break;
                }
                case 0x12: break;  // unary plus
                case 0x13: {       // unary minus
                    if (stack.empty()) return std::nullopt;
                    const auto a = as_number(stack.back());
                    if (!a) return std::nullopt;
                    stack.back() = -*a;
                    break;
                }
                case 0x15: break;  // parentheses
                case 0x17: {       // a text
                    if (!need(2)) return std::nullopt;
                    const std::size_t n = static_cast<std::uint8_t>(t[i]);
                    const bool wide = (t[i + 1] & 1) != 0;
                    i += 2;
                    if (!need(n * (wide ? 2 : 1))) return std::nullopt;
                    std::u16string units;
                    for (std::size_t k = 0; k < n; ++k, i += wide ? 2 : 1)
                        units.push_back(wide ? u16(t, i) : static_cast<unsigned char>(t[i]));
                    stack.push_back(codec::utf16(units));
                    break;
                }
                case 0x19:  // an attribute: only spacing and volatility, which change no value
                    if (!need(3) || (t[i] != 0x40 && t[i] != 0x01)) return std::nullopt;
                    i += 3;
                    break;
                case 0x1D:
                    if (!need(1)) return std::nullopt;
                    stack.push_back(t[i++] != 0);
                    break;
                case 0x1E:
                    if (!need(2)) return std::nullopt;
                    stack.push_back(static_cast<double>(u16(t, i)));
                    i += 2;
                    break;
                case 0x1F:
                    if (!need(8)) return std::nullopt;
                    stack.push_back(f64(t, i));
                    i += 8;
                    break;
                case 0x24:
                case 0x44:
                case 0x64:  // a cell of this sheet
                    if (!need(4) || !reference(s, u16(t, i), u16(t, i + 2), false)) return std::nullopt;
                    i += 4;
                    break;
                case 0x2C:
                case 0x4C:
                case 0x6C:  // a cell relative to the formula's own (shared formulas)
                    if (!need(4) || !reference(s, u16(t, i), u16(t, i + 2), f.shared)) return std::nullopt;
                    i += 4;
                    break;
                case 0x3A:
                case 0x5A:
                case 0x7A: {  // a cell of a sheet of this workbook
                    if (!need(6)) return std::nullopt;
                    const std::uint16_t ixti = u16(t, i);
                    if (ixti >= xti_.size() || !xti_[ixti] || *xti_[ixti] >= sheets_.size()) return std::nullopt;
                    if (!reference(*xti_[ixti], u16(t, i + 2), u16(t, i + 4), false)) return std::nullopt;
                    i += 6;
                    break;
                }
                default: return std::nullopt;  // functions, names, areas, errors: left to Excel
            }
        }
        if (stack.size() != 1) return std::nullopt;
        return stack.back();
    }

    std::vector<UsedRange>& sheets_;
    const std::vector<std::optional<std::size_t>>& xti_;
    std::map<Key, std::pair<std::size_t, State>> index_;
};

}  // namespace

void Workbook::calculate(std::vector<UsedRange>& sheets) const { Calculator(sheets, xti_).run(); }

}  // namespace quorl::xls

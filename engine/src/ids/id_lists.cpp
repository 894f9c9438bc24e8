// The items of a list after one identifier found by its label (电子客票号：781-2203316457 / 781-2203316458,
// 保单号 PA20260311、PA20260312): the label stands before the first item only, so each later item that has
// the first one's shape (its digits, capitals and marks in the same places) is one of the same kind.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "detect/span_helpers.h"
#include "ids.h"

namespace quorl::ids {
namespace {

// The shape of a value: every digit as 9, every capital as A, every small letter as a, marks as they are.
std::u32string shape_of(std::u32string_view v) {
    std::u32string out;
    for (char32_t c : v)
        out.push_back(c >= U'0' && c <= U'9'   ? U'9'
                      : c >= U'A' && c <= U'Z' ? U'A'
                      : c >= U'a' && c <= U'z' ? U'a'
                                               : c);
    return out;
}

bool item_char(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'-';
}

bool listed_kind(Kind k) {
    return k == Kind::OtherId || k == Kind::Passport || k == Kind::Policy || k == Kind::MedicalNo ||
           k == Kind::Account || k == Kind::Invoice;
}

}  // namespace

void items_listed_after_ids(const CharText& t, std::vector<Span>& out) {
    const std::size_t n = out.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Span first = out[k];
        if (!listed_kind(first.kind) || first.end > t.size() || first.end - first.start < 6) continue;
        const std::u32string_view value(t.chars.data() + first.start, first.end - first.start);
        std::size_t digits = 0;
        for (char32_t c : value) digits += c >= U'0' && c <= U'9';
        // A number's shape: a word or a short code alike in shape is no proof of a list.
        if (digits < 4 || digits + 2 < value.size() / 2) continue;
        const std::u32string shape = shape_of(value);
        std::size_t end = first.end;
        for (int more = 0; more < 10; ++more) {
            std::size_t i = end;
            while (i < t.size() && (t.chars[i] == U' ' || t.chars[i] == U'\t')) ++i;
            if (i >= t.size() || !chars::in_set(t.chars[i], U"/、，,；;和及")) break;
            ++i;
            while (i < t.size() && (t.chars[i] == U' ' || t.chars[i] == U'\t')) ++i;
            std::size_t j = i;
            while (j < t.size() && item_char(t.chars[j])) ++j;
            if (j == i || shape_of(std::u32string_view(t.chars.data() + i, j - i)) != shape) break;
            // An item a pass found already (a list its label's own pass reads) is not pushed again.
            if (std::none_of(out.begin(), out.end(), [&](const Span& o) { return o.start == i && o.end == j; }))
                rules::push(out, i, j, first.kind);
            end = j;
        }
    }
}

}  // namespace quorl::ids

// From the model's logits to labels, and from label sequences to spans.
#include <bit>
#include <cmath>

#include "ner_model.h"

namespace quorl::ner {

namespace {

// A key whose signed order is the IEEE 754 total order of the float: -NaN < -inf < ... < -0 < +0 <
// ... < +inf < +NaN.
std::int32_t total_order_key(float x) {
    const auto bits = std::bit_cast<std::int32_t>(x);
    // For a negative float the arithmetic shift gives all ones and the unsigned shift turns that
    // into 0x7FFFFFFF, so the XOR flips every bit but the sign and reverses the order of
    // negatives; for example -0.0 (0x80000000) becomes -1 while +0.0 stays 0.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The index of the largest value over the indices that `skip` does not exclude; a later index wins a tie.
template <class Skip>
std::size_t arg_max(std::span<const float> row, Skip skip, std::size_t none) {
    std::size_t best = none;
    bool found = false;
    std::int32_t best_key = 0;
    for (std::size_t j = 0; j < row.size(); ++j) {
        if (skip(j)) continue;
        const std::int32_t key = total_order_key(row[j]);
        // The >= makes a later index win a tie.
        if (!found || key >= best_key) {
            best = j;
            best_key = key;
            found = true;
        }
    }
    return best;
}

}  // namespace

Prediction predict(std::span<const float> row, std::size_t outside) {
    Prediction p;
    p.best = arg_max(
        row, [](std::size_t) { return false; }, 0);
    p.best_other = arg_max(
        row, [outside](std::size_t j) { return j == outside; }, outside);
    const float top = row[p.best];
    float sum = 0;
    // This is a softmax shifted by the top value so no exp overflows; score is one minus the
    // probability of the outside label, so for row {2, 0} with outside 0 it is 1 - 1/(1 + e^-2),
    // about 0.12.
    for (float v : row) sum += std::exp(v - top);
    // An outside index past the row gives a NaN score.
    const float outside_value = outside < row.size() ? row[outside] : std::nanf("");
    p.score = 1.0f - std::exp(outside_value - top) / sum;
    return p;
}

std::size_t outside_label(const std::vector<std::string>& labels) {
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == "O") return i;
    // With no "O" label, index 0 is taken as outside.
    return 0;
}

std::optional<Kind> entity_kind(std::string_view type) {
    if (type == "PERSON" || type == "name") return Kind::Person;
    if (type == "LOC" || type == "GPE" || type == "FAC" || type == "address") return Kind::Address;
    if (type == "ORG" || type == "company" || type == "government" || type == "organization") return Kind::Org;
    return std::nullopt;
}

void decode(std::span<const Tok> tokens, std::span<const std::size_t> label_ids, const std::vector<std::string>& labels,
            std::vector<Span>& out) {
    struct Open {
        std::size_t start, end;
        std::string type;
    };
    std::optional<Open> open;
    auto close = [&] {
        if (open) {
            // Only types that entity_kind maps become spans; any other open entity is dropped
            // here.
            if (auto kind = entity_kind(open->type)) out.push_back({open->start, open->end, *kind, Source::Ner});
            open.reset();
        }
    };

    const std::size_t n = std::min(tokens.size(), label_ids.size());
    static const std::string kOutside = "O";
    for (std::size_t t = 0; t < n; ++t) {
        const Tok& tok = tokens[t];
        // An id past the label list reads as outside.
        const std::string& label = label_ids[t] < labels.size() ? labels[label_ids[t]] : kOutside;
        const std::size_t dash = label.find('-');
        // Any label without a dash in second place, such as "O", ends the open entity.
        if (dash != 1) {
            close();
            continue;
        }
        const char prefix = label[0];
        std::string type = label.substr(2);
        switch (prefix) {
            case 'B':
            case 'S':
                close();
                open = Open{tok.start, tok.end, std::move(type)};
                // An S label is a one-token entity, opened and closed at once.
                if (prefix == 'S') close();
                break;
            case 'I':
            case 'E':
                if (open && open->type == type) {
                    open->end = tok.end;
                } else {
                    close();
                    open = Open{tok.start, tok.end, std::move(type)};
                }
                if (prefix == 'E') close();
                break;
            default: close();
        }
    }
    // An entity still open at the end of the tokens is emitted too.
    close();
}

}  // namespace quorl::ner

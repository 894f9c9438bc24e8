// Loading a PDF from memory and reading stream data with a cap.
#include <qpdf/Pipeline.hh>
#include <stdexcept>

#include "pdf_internal.h"

namespace quorl::pdf {

namespace {

// Collects a stream's decoded bytes and stops the decoding as soon as they pass the cap.
class CappedSink : public Pipeline {
public:
    explicit CappedSink(std::uint64_t cap) : Pipeline("capped sink", nullptr), cap_(cap) {}
    void write(unsigned char const* data, size_t len) override {
        if (len > cap_ - out.size()) throw std::length_error("stream over the size cap");
        out.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    std::string out;

private:
    std::uint64_t cap_;
};

}  // namespace

std::unique_ptr<QPDF> load(std::string_view bytes) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("document", bytes.data(), bytes.size(), "");
    return pdf;
}

std::string stream_data(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::uint64_t cap, bool* ok) {
    CappedSink sink(cap);
    bool attempted = false;
    const bool done = stream.pipeStreamData(&sink, &attempted, 0, level, true, false);
    if (ok) *ok = done && (attempted || level == qpdf_dl_none);
    return std::move(sink.out);
}

}  // namespace quorl::pdf

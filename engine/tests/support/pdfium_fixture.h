// What the PDF page tests share: a test with PDFium loaded (skipped when scripts/setup has not placed
// the library) and a scratch folder of its own, and the OCR models loaded once per process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "quorl/ocr.h"
#include "quorl/pdfium.h"

namespace quorl::pdf_testing {

inline const std::filesystem::path kLibDir = QUORL_PDFIUM_DIR;

// A test whose SetUp loads PDFium and makes the scratch folder "{temp}/{prefix}-{pid}".
class PdfiumTest : public ::testing::Test {
protected:
    explicit PdfiumTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        if (!std::filesystem::exists(kLibDir / "libpdfium.so"))
            GTEST_SKIP() << "libpdfium.so is not in " << kLibDir << " (run scripts/setup)";
        pdfium::init(kLibDir);
        dir_ = std::filesystem::temp_directory_path() / (prefix_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes `bytes` to the file `name` of the scratch folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    std::string prefix_;
    std::filesystem::path dir_;
};

// The OCR models, loaded once for the tests that recognise pages.
inline const ocr::Ocr& models() {
    static const std::optional<ocr::Ocr> loaded = [] {
        setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
        auto m = ocr::Ocr::load(QUORL_OCR_MODELS);
        EXPECT_TRUE(m) << m.error().full();
        return m ? std::optional<ocr::Ocr>(std::move(*m)) : std::nullopt;
    }();
    if (!loaded) throw std::runtime_error("the OCR models did not load (run scripts/setup)");
    return *loaded;
}

}  // namespace quorl::pdf_testing

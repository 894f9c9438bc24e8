// Tests that run models through the real ONNX Runtime: the library scripts/setup places in
// third_party/onnxruntime. A missing library fails these tests with a message saying what to run;
// they never pass or skip without it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "quorl/ocr.h"
#include "util/ort_api.h"

namespace quorl::ort_testing {

// Points ORT_DYLIB_PATH at the fetched library (unless the caller set it) and asserts it is there.
// Use as ASSERT_NO_FATAL_FAILURE(use_test_runtime()).
inline void use_test_runtime() {
    ASSERT_TRUE(std::filesystem::exists(QUORL_ORT_LIBRARY))
        << "ONNX Runtime is missing at " << QUORL_ORT_LIBRARY << ": run scripts/setup";
    setenv("ORT_DYLIB_PATH", QUORL_ORT_LIBRARY, 0);
}

// A recogniser test model folder under tests/data/ner.
inline std::string ner_model_dir(const std::string& name) { return std::string(QUORL_TEST_DATA) + "/ner/" + name; }

// The runtime's log, gathered by a callback. The runtime keeps one environment per process and hands
// it to every later CreateEnv, so an environment made with this logger first (in a child process of
// a death test) also logs for the sessions that ort_env and Ner::load make afterwards.
inline std::string& runtime_log() {
    static std::string log;
    return log;
}

// Makes the verbose, logged environment; an error text, or empty on success.
inline std::string make_logged_env(const ort::Runtime& rt, ort::OrtEnv** env) {
    using Logger = void (*)(void*, int, const char*, const char*, const char*, const char*);
    using CreateEnvWithCustomLogger = ort::OrtStatus* (*)(Logger, void*, int, const char*, ort::OrtEnv**);
    auto create = reinterpret_cast<CreateEnvWithCustomLogger>(
        const_cast<void*>(rt.table()[ort::slot::CreateEnvWithCustomLogger]));
    Logger logger = [](void*, int, const char*, const char*, const char*, const char* message) {
        runtime_log() += message;
        runtime_log() += '\n';
    };
    return rt.take_message(create(logger, nullptr, ort::kLoggingVerbose, "default", env));
}

// A test suite that loads the OCR models of the source tree once for all its tests (`models`).
class WithOcrModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        use_test_runtime();
        auto loaded = ocr::Ocr::load(QUORL_OCR_MODELS);
        ASSERT_TRUE(loaded) << loaded.error().full();
        models = new ocr::Ocr(std::move(*loaded));
    }
    static void TearDownTestSuite() {
        delete models;
        models = nullptr;
    }
    static inline ocr::Ocr* models = nullptr;
};

}  // namespace quorl::ort_testing

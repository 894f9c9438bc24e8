// Background loading of the named-entity and OCR models.
#pragma once

#include <filesystem>
#include <stop_token>

namespace quorl::desktop {

class AppHandle;

// The OCR model folder for this run (resource directory, else the development folder).
std::filesystem::path ocr_dir(AppHandle& app);

// The model loader, run on its own thread (started last by the set-up hook) with the named-entity
// model folder: loads the recogniser into the engine (model_ready) or records why it could not
// (model_error, log, error queue), sends "model-status" once, then loads the OCR models. Models are
// built without any lock of the state; the engine lock is taken only to move one in. A stop request
// (the handle going away) skips the OCR load.
void load_models(AppHandle& app, const std::filesystem::path& ner_folder, std::stop_token stop = {});

}  // namespace quorl::desktop

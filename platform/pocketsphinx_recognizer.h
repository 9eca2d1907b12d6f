// Speech recognition with pocketsphinx, on a thread of its own.
//
// One decoder serves every task in turn: a task that starts while an earlier
// one still has open audio ends the earlier one with its final result. Audio
// of any rate and channel count is converted to the model's 16 kHz mono.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/speech_recognizer.h"

namespace kv {

class PocketsphinxRecognizer : public SpeechRecognizer {
public:
    struct Model {
        std::filesystem::path acoustic;    // folder of the acoustic model
        std::filesystem::path dictionary;  // pronunciation dictionary
        std::optional<std::filesystem::path> languageModel;
        std::optional<std::filesystem::path> grammar;  // JSGF, used instead of a language model
    };

    // The model kept in one folder: "akustik/", "woerterbuch.dic" and
    // "sprachmodell.lm.bin".
    static Model modelIn(const std::filesystem::path& folder);

    explicit PocketsphinxRecognizer(Model model);
    ~PocketsphinxRecognizer() override;
    PocketsphinxRecognizer(const PocketsphinxRecognizer&) = delete;
    PocketsphinxRecognizer& operator=(const PocketsphinxRecognizer&) = delete;

    // Nothing to ask: a configured recognizer may be used.
    Task<bool> requestAuthorization() override { co_return true; }
    // The model's files exist and loading them has not failed.
    bool isAvailable() override;
    Task<bool> prepare() override;
    bool supportsOnDeviceRecognition() const override { return true; }

    std::shared_ptr<RecognitionRequest> makeRequest(RecognitionRequest::Options options) override;
    std::shared_ptr<RecognitionTask> recognize(std::shared_ptr<RecognitionRequest> request,
                                               ResultHandler handler) override;

    struct Worker;

private:
    Model model_;
    std::shared_ptr<Worker> worker_;
};

}  // namespace kv

// The pocketsphinx recognizer with Debian's English model and a small grammar:
// espeak-ng speech through the same layer that conversation mode uses.
#include <gtest/gtest.h>

#include <mutex>

#include "core/files.h"
#include "platform/pocketsphinx_recognizer.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "voice/audio_file.h"
#include "voice/voice.h"
#include "voice_doubles.h"

using namespace kv;
using kv::test::waitUntil;

namespace {

// The tests need this model installed on the machine, as the path is fixed.
const std::filesystem::path english = "/usr/share/pocketsphinx/model/en-us";

// Runs the real recognizer on synthesized speech. Model loading and decoding take real time, so
// the waits have generous ceilings and end as soon as a result allows it.
class Recognition : public kv::test::DataDirTest {
protected:
    // The grammar admits four whole phrases and nothing else, which lets the tests compare the
    // recognised text exactly. It is written to the test's own folder, so the model must be used
    // while that folder exists.
    PocketsphinxRecognizer::Model model() {
        kv::test::writeFile(dir_.path() / "commands.gram",
                            "#JSGF V1.0;\ngrammar commands;\n"
                            "public <command> = open the window | close the door | turn on the light | "
                            "read the news;\n");
        return {english / "en-us", english / "cmudict-en-us.dict", std::nullopt, dir_.path() / "commands.gram"};
    }

    // Results arrive on a thread the test does not control, so the handler and the test both take
    // the mutex. An error counts as finished as well as a final result, otherwise a failed
    // recognition would use up the whole timeout.
    struct Heard {
        std::mutex mutex;
        std::vector<RecognitionResult> results;
        bool finished() {
            std::lock_guard lock(mutex);
            return !results.empty() && (results.back().final || results.back().error);
        }
    };

    // Feeds the file (and a second of silence) to a new task and waits for its end.
    std::vector<RecognitionResult> recognise(PocketsphinxRecognizer& recognizer, const std::filesystem::path& file) {
        // Shared with the handler, which may still be called after this method has given up
        // waiting and returned.
        auto heard = std::make_shared<Heard>();
        auto request = recognizer.makeRequest({});
        auto task = recognizer.recognize(request, [heard](RecognitionResult r) {
            std::lock_guard lock(heard->mutex);
            heard->results.push_back(std::move(r));
            postToMain([] {});  // wakes the waiting test
        });
        auto audio = AudioFile::open(file);
        EXPECT_TRUE(audio);
        if (!audio) return {};
        // Both an empty optional and a block without frames end the reading.
        while (auto block = audio->read(4096)) {
            if (block->frames() == 0) break;
            request->append(*block);
        }
        // One zero per sample of a second of mono audio: at 16000 Hz that is 16000 zeros. The
        // silence gives the phrase a clear end before the audio is closed.
        request->append(AudioBuffer{audio->rate(), audio->channels(), std::vector<float>(audio->rate(), 0.0f)});
        request->endAudio();
        // Sixty seconds is only the ceiling. The condition is looked at again when the handler's
        // empty post wakes the main loop.
        EXPECT_TRUE(waitUntil([&] { return heard->finished(); }, std::chrono::seconds(60)));
        std::lock_guard lock(heard->mutex);
        return heard->results;
    }
};

TEST_F(Recognition, AnEnglishPhraseIsRecognisedThroughTheLayer) {
    PocketsphinxRecognizer recognizer(model());
    EXPECT_TRUE(recognizer.isAvailable());
    EXPECT_TRUE(runSync(recognizer.requestAuthorization()));
    ASSERT_TRUE(runSync(recognizer.prepare()));

    // Two phrases go through the same recognizer, so the second also shows that a task can follow
    // a finished one.
    for (const char* phrase : {"turn on the light", "close the door"}) {
        auto results = recognise(recognizer, kv::test::spokenWav(dir_.path(), phrase, "en-us"));
        ASSERT_FALSE(results.empty()) << phrase;
        EXPECT_TRUE(results.back().final);
        EXPECT_EQ(results.back().text, std::optional<std::string>(phrase));
        EXPECT_GE(results.size(), 2u) << "partial results come first";
    }
}

TEST_F(Recognition, ANewTaskEndsAnAbandonedOneAndCancelledTasksStaySilent) {
    // prepare() is not called here, so recognition has to work without it.
    PocketsphinxRecognizer recognizer(model());
    auto wav = kv::test::spokenWav(dir_.path(), "read the news", "en-us");
    auto audio = AudioFile::open(wav);
    ASSERT_TRUE(audio);

    auto first = std::make_shared<Heard>();
    auto abandoned = recognizer.makeRequest({});
    auto task1 = recognizer.recognize(abandoned, [first](RecognitionResult r) {
        std::lock_guard lock(first->mutex);
        first->results.push_back(std::move(r));
        postToMain([] {});
    });
    // All the speech is handed over but endAudio() is left out on purpose. Only the start of the
    // next task can bring this one to its final result.
    while (auto block = audio->read(4096)) {
        if (block->frames() == 0) break;
        abandoned->append(*block);
    }
    // A second request starts without the first one's audio having ended.
    auto cancelled = std::make_shared<Heard>();
    auto task2 = recognizer.recognize(recognizer.makeRequest({}), [cancelled](RecognitionResult r) {
        std::lock_guard lock(cancelled->mutex);
        cancelled->results.push_back(std::move(r));
    });
    ASSERT_TRUE(waitUntil([&] { return first->finished(); }, std::chrono::seconds(60)));
    // Being replaced is not being cancelled: the abandoned task still delivers what it heard.
    EXPECT_EQ(first->results.back().text, std::optional<std::string>("read the news"));
    task2->cancel();
    // Gives a result that was already under way time to arrive, so the empty list means silence
    // and not merely an early look.
    kv::test::pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(cancelled->results.empty());
}

TEST_F(Recognition, WithoutTheGermanModelTheModeExplainsItself) {
    // The data folder is new for this test, so no model lies in it and both the availability check
    // and the loading fail.
    auto folder = Files::dir() / Voice::modelFolder;
    PocketsphinxRecognizer missing(PocketsphinxRecognizer::modelIn(folder));
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(runSync(missing.prepare()));

    // Files that are no model: available by their names, but loading fails for good.
    std::filesystem::create_directories(folder / "akustik");
    // The names are the ones modelIn() looks for, while the contents cannot be loaded. That
    // separates the check by name from the real loading.
    kv::test::writeFile(folder / "woerterbuch.dic", "hallo H A L O\n");
    kv::test::writeFile(folder / "sprachmodell.lm.bin", "kein Modell");
    PocketsphinxRecognizer broken(PocketsphinxRecognizer::modelIn(folder));
    EXPECT_TRUE(broken.isAvailable());
    EXPECT_FALSE(runSync(broken.prepare()));
    // The failed loading is remembered: the files still exist, yet the recognizer no longer calls
    // itself available.
    EXPECT_FALSE(broken.isAvailable());

    Voice::shared().resetForTesting();  // the real parts, made for this data folder
    // The unusable files are still in place, so start() has to end with the mode off and a message
    // for the user, not with an exception or a mode that hears nothing.
    runSync(Voice::shared().start());
    EXPECT_FALSE(Voice::shared().active.get());
    EXPECT_EQ(Voice::shared().problem.get(), std::optional<std::string>("Deutsche Spracherkennung gerade nicht verfügbar"));
    // Voice is shared by the whole process, so the problem text must not reach the next test.
    Voice::shared().resetForTesting();
}

}  // namespace

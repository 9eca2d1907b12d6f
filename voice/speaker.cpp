/*
 * Sends texts as numbered requests to a child process and plays the audio files it names, in
 * request order. An id waits in expected_; its file waits in ready_ until the ids before it are
 * settled, then moves to queue_, from which playNext takes it. A reply, a failed write and the
 * child's end can each unblock the line, so all three finish with moveReadyToQueue and playNext,
 * in that order. A text that cannot go to the child is given to fallback_ and never enters this
 * line.
 */
#include "voice/speaker.h"

#include <glib.h>

#include <algorithm>

#include "agents/helper.h"
#include "base/json.h"
#include "base/task.h"
#include "core/files.h"
#include "voice/audio_player.h"
#include "voice/speech_child.h"
#include "voice/voice.h"

namespace kv {
namespace {

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    gchar* contents = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &size, nullptr)) return std::nullopt;
    std::string bytes(contents, size);
    g_free(contents);
    return bytes;
}

void setSpeaking(bool on) { Voice::shared().speaking.set(on); }

}  // namespace

Speaker& Speaker::shared() {
    static Speaker* speaker = new Speaker();  // lives as long as the process
    return *speaker;
}

std::filesystem::path Speaker::dir() { return Files::dir() / "stimme"; }

bool Speaker::available() const {
    std::error_code ec;
    return std::filesystem::exists(dir() / ".venv" / "bin" / "python", ec);
}

bool Speaker::ensureProcess() {
    if (process_ && process_->running()) return true;
    if (!available()) return false;
    const auto folder = dir();
    // The number is fixed before the launch so that the ended handler can carry it, but launches_
    // takes it over only on success. The handlers may hold a bare this because the one Speaker is
    // never destroyed.
    const unsigned launch = launches_ + 1;
    SpeechChild::Handlers handlers;
    handlers.output = [this](std::string_view bytes) { receive(bytes); };
    handlers.writeFailed = [this](std::int64_t id, const std::string& text) { writeFailed(id, text); };
    handlers.ended = [this, launch] { childEnded(launch); };
    auto child = SpeechChild::launch(
        {(folder / ".venv" / "bin" / "python").string(), (folder / "stimme.py").string(), (folder / "ausgabe").string(),
         folder.string()},
        folder, std::move(handlers));
    if (!child) return false;
    launches_ = launch;
    process_ = std::move(child);
    return true;
}

void Speaker::say(const std::string& text, const Helper& helper) {
    setSpeaking(true);
    if (!ensureProcess() || !process_->hasInput()) return speakWithFallback(text);
    const std::int64_t id = ++nextID_;
    // The id is entered before the write, because receive and writeFailed both ignore ids that are
    // not in expected_.
    expected_.push_back(id);
    writtenTo_[id] = launches_;
    Json request = Json::object();
    request["id"] = id;
    request["text"] = text;
    request["voice"] = helper.voice.value_or(defaultVoice);
    request["speed"] = helper.speed.value_or(defaultSpeed);
    // Text that is no valid UTF-8 goes with replacement characters rather than not at all.
    std::string line = request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    process_->write(id, text, std::move(line));
}

void Speaker::speakWithFallback(const std::string& text) {
    fallback_.speak(text);
    // The end of the system voice is found by polling. isSpeaking also covers texts still being
    // synthesized, so the wait does not end before the first sound.
    spawn([this]() -> Task<void> {
        while (fallback_.isSpeaking()) co_await sleepFor(std::chrono::milliseconds(fallbackPollMs));
        setSpeaking(false);
    });
}

void Speaker::receive(std::string_view bytes) {
    buffer_.append(bytes);
    std::size_t newline;
    // A chunk may hold several replies or end in the middle of one; what follows the last line
    // feed stays in buffer_ until more bytes come.
    while ((newline = buffer_.find('\n')) != std::string::npos) {
        const std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        // A line that is no JSON parses to a discarded value, which is no object, so other output
        // of the script is skipped instead of throwing.
        const Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!reply.is_object()) continue;
        auto id = reply.find("id");
        if (id == reply.end() || !id->is_number_integer()) continue;
        const std::int64_t n = id->get<std::int64_t>();
        // An id dropped by stop() or childEnded() is no longer expected, so its late reply plays
        // nothing.
        if (std::find(expected_.begin(), expected_.end(), n) == expected_.end()) continue;
        auto path = reply.find("path");
        if (path != reply.end() && path->is_string()) {
            ready_[n] = path->get<std::string>();
        } else {
            // A failed request must leave the line, or it would hold back all later ids.
            expected_.erase(std::find(expected_.begin(), expected_.end(), n));
            writtenTo_.erase(n);
        }
    }
    moveReadyToQueue();
    playNext();
}

// Only the front of expected_ may move on. With 4, 5, 6 expected and 5, 6 ready nothing moves;
// once 4 is ready, all three are queued as 4, 5, 6.
void Speaker::moveReadyToQueue() {
    while (!expected_.empty()) {
        auto found = ready_.find(expected_.front());
        if (found == ready_.end()) break;
        queue_.push_back(std::move(found->second));
        ready_.erase(found);
        writtenTo_.erase(expected_.front());
        expected_.pop_front();
    }
}

void Speaker::playNext() {
    if (player_ && player_->isPlaying()) return;
    while (!queue_.empty()) {
        const auto file = std::move(queue_.front());
        queue_.pop_front();
        auto bytes = readWhole(file);
        if (!bytes || bytes->empty()) continue;  // skipped: the next file is tried at once
        dropFile(file);
        player_ = AudioPlayer::make(std::move(*bytes), [this] {
            player_.reset();
            playNext();
        });
        setSpeaking(true);
        player_->play();
        return;
    }
    // While replies are still expected, speaking stays true, so a gap between two files does not
    // count as the end.
    if (expected_.empty()) setSpeaking(false);
}

void Speaker::writeFailed(std::int64_t id, const std::string& text) {
    auto it = std::find(expected_.begin(), expected_.end(), id);
    if (it == expected_.end()) return;  // dropped meanwhile
    expected_.erase(it);
    writtenTo_.erase(id);
    speakWithFallback(text);
    moveReadyToQueue();
    playNext();
}

void Speaker::childEnded(unsigned child) {
    // Replies of this child can no longer come: what waits for them is dropped.
    for (auto it = expected_.begin(); it != expected_.end();) {
        auto owner = writtenTo_.find(*it);
        // An id stays if it went to another launch, or if its file is already known and merely
        // waits for an earlier id.
        if (owner != writtenTo_.end() && owner->second == child && !ready_.count(*it)) {
            writtenTo_.erase(owner);
            it = expected_.erase(it);
        } else {
            ++it;
        }
    }
    // Late word from launch 1 must not discard the child of launch 2.
    if (process_ && launches_ == child) process_.reset();
    moveReadyToQueue();
    playNext();
}

// nextID_ keeps counting, so a late reply to a forgotten request cannot be taken for the answer to
// a new one.
void Speaker::stop() {
    for (const auto& file : queue_) dropFile(file);
    for (const auto& [id, file] : ready_) dropFile(file);
    expected_.clear();
    ready_.clear();
    queue_.clear();
    writtenTo_.clear();
    if (player_) player_->stop();
    player_.reset();
    fallback_.stopSpeaking();
    setSpeaking(false);
}

void Speaker::shutDown() {
    if (!process_) return;
    // The local pointer keeps the child alive for the two calls. Its own ended handler does not
    // fire once it is destroyed, so childEnded is called by hand to drop the waiting ids.
    auto child = std::move(process_);
    child->closeInput();
    child->terminate();
    childEnded(launches_);
}

// Deletes an audio file of the child, but only inside its audio folder: a
// reply may name any path.
void Speaker::dropFile(const std::filesystem::path& file) const {
    std::error_code ec;
    const auto folder = std::filesystem::weakly_canonical(dir() / "ausgabe", ec);
    // Resolving ".." and symbolic links first makes the comparison one of real places. Only files
    // directly in the folder match: "ausgabe/x/1.wav" has the parent "ausgabe/x" and is kept.
    const auto canonical = std::filesystem::weakly_canonical(file, ec);
    if (ec || canonical.parent_path() != folder) return;
    std::filesystem::remove(canonical, ec);
}

}  // namespace kv

/*
 * Holds samples in a deque that drops from its old end when full, and carries them across a
 * restart in a text file. Samples taken out can return to the front through putBack(). takeAll()
 * yields the vector that writeSpool() takes, and takeSpool() appends what it reads to the caller's
 * vector. The queue has no lock, so threads sharing it must guard it themselves.
 */
#include "publish/sample_queue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rtuaddr::publish {

void SampleQueue::push(Sample sample) {
    // The constructor makes the capacity at least 1, so a full queue has a front to drop.
    if (samples_.size() >= capacity_) {
        samples_.pop_front();
        ++lost_;
    }
    samples_.push_back(std::move(sample));
}

void SampleQueue::putBack(std::vector<Sample> samples) {
    // Goes from the newest to the oldest, so that push_front keeps their order. With capacity 3, D
    // queued and A, B, C put back, C and B go in and A is lost: B, C, D.
    for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
        if (samples_.size() >= capacity_) {
            ++lost_; // older than every sample queued: the first to go
            continue;
        }
        samples_.push_front(std::move(*it));
    }
}

// The queue must not be empty.
Sample SampleQueue::takeFront() {
    Sample sample = std::move(samples_.front());
    samples_.pop_front();
    return sample;
}

std::vector<Sample> SampleQueue::takeAll() {
    std::vector<Sample> all(std::make_move_iterator(samples_.begin()), std::make_move_iterator(samples_.end()));
    samples_.clear();
    return all;
}

std::string spoolPath(const std::string &directory) {
    return (std::filesystem::path(directory) / "rtuaddr-samples.spool").string();
}

std::optional<std::string> takeSpool(const std::string &directory, std::vector<Sample> &samples) {
    const std::string path = spoolPath(directory);
    std::error_code code;
    if (!std::filesystem::exists(path, code)) {
        return code ? std::optional<std::string>(code.message()) : std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "cannot read " + path;
    }
    std::string line;
    std::size_t number = 0;
    while (std::getline(file, line)) {
        ++number;
        const auto tab = line.find('\t');
        // The first tab ends the topic, so later tabs belong to the payload; a tab at 0 would mean
        // an empty topic.
        if (tab == std::string::npos || tab == 0) {
            return path + " line " + std::to_string(number) + " is no sample (TOPIC, a tab, PAYLOAD)";
        }
        samples.push_back({.topic = line.substr(0, tab), .payload = line.substr(tab + 1)});
    }
    if (file.bad()) {
        return "cannot read " + path;
    }
    // Closed first, since some systems refuse to remove an open file.
    file.close();
    if (!std::filesystem::remove(path, code) && code) {
        return "cannot remove " + path + ": " + code.message();
    }
    return std::nullopt;
}

std::optional<std::string> writeSpool(const std::string &directory, const std::vector<Sample> &samples) {
    const std::string path = spoolPath(directory);
    std::error_code code;
    if (samples.empty()) {
        std::filesystem::remove(path, code);
        return code ? std::optional<std::string>(code.message()) : std::nullopt;
    }
    const std::string written = path + ".new";
    errno = 0;
    std::FILE *file = std::fopen(written.c_str(), "wb");
    if (file == nullptr) {
        return "cannot write " + written + ": " + std::strerror(errno); // NOLINT(concurrency-mt-unsafe)
    }
    bool good = true;
    for (const Sample &sample : samples) {
        good = good && std::fwrite(sample.topic.data(), 1, sample.topic.size(), file) == sample.topic.size() &&
               std::fputc('\t', file) != EOF &&
               std::fwrite(sample.payload.data(), 1, sample.payload.size(), file) == sample.payload.size() &&
               std::fputc('\n', file) != EOF;
    }
    // fclose stands first so that it runs even after a failed write; it also flushes the buffer,
    // where a full disk may first show.
    good = std::fclose(file) == 0 && good;
    if (!good) {
        std::filesystem::remove(written, code);
        return "cannot write " + written;
    }
    std::filesystem::rename(written, path, code);
    return code ? std::optional<std::string>("cannot rename " + written + ": " + code.message()) : std::nullopt;
}

} // namespace rtuaddr::publish

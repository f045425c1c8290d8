// The samples that wait for the broker: a bounded queue in the order they were taken, whose
// oldest samples go when it is full, counted, and its file in the spool directory that keeps them
// across a restart of the poller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace rtuaddr::publish {

// One message to the broker: a tag's sample, or the poller's own state.
struct Sample {
    std::string topic;
    std::string payload;
};

class SampleQueue {
public:
    explicit SampleQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    // Puts the sample last; when the queue already holds its capacity, the oldest goes first and
    // is counted as lost.
    void push(Sample sample);
    // Puts samples (taken earlier than every sample queued) first, in their order; those beyond
    // the capacity are the oldest and are counted as lost.
    void putBack(std::vector<Sample> samples);
    [[nodiscard]] bool empty() const { return samples_.empty(); }
    [[nodiscard]] std::size_t size() const { return samples_.size(); }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] const Sample &front() const { return samples_.front(); }
    Sample takeFront();
    // The samples dropped because the queue was full, since the start.
    [[nodiscard]] std::uint64_t lost() const { return lost_; }
    // Every sample, oldest first, leaving the queue empty.
    [[nodiscard]] std::vector<Sample> takeAll();

private:
    std::deque<Sample> samples_;
    std::size_t capacity_;
    std::uint64_t lost_ = 0;
};

// The spool file of a directory: one sample a line, its topic, a tab and its payload (a topic
// holds no tab or line end, as topicLevel writes them, and a JSON payload no line end).
[[nodiscard]] std::string spoolPath(const std::string &directory);

// The samples the spool file keeps, oldest first, and the file removed; none when there is no
// file.  The system's reason when the file cannot be read or removed, or a line is no sample.
[[nodiscard]] std::optional<std::string> takeSpool(const std::string &directory, std::vector<Sample> &samples);

// Writes the samples to the spool file, replacing it (through a file beside it that is renamed, so
// that a poller stopped while writing leaves the old file or the new one); with no samples, the
// file is removed.  The system's reason when it cannot.
[[nodiscard]] std::optional<std::string> writeSpool(const std::string &directory, const std::vector<Sample> &samples);

} // namespace rtuaddr::publish

// A journal for tests that drive a program on another thread: the program's thread
// adds lines saying what it did, the test's thread reads them or waits for one.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace display {

class Journal {
public:
    using Lines = std::vector<std::string>;

    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        added_.notify_all();
    }
    Lines lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    Lines take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    bool has(const std::string& line) {
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    // Waits until `line` has been added; false when it was not within `timeout`.
    bool await(const std::string& line,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, timeout, [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    Lines lines_;
};

}  // namespace display

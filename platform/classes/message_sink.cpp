// The process-wide message sink, its default (standard error) and CapturingSink.
#include "platform/classes/message_sink.h"

#include <cstdio>

namespace app {
namespace {

class StderrSink final : public MessageSink {
public:
    void show(const ShownMessage& message) override {
        const std::string line = defaultMessageLine(message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
};

// Recursive so that a sink can show a message of its own while it shows one.
// Both are leaked on purpose: messages may still be shown while statics are being
// destroyed at exit.
std::recursive_mutex& sinkMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
MessageSink*& installedSink() {
    static MessageSink* sink = nullptr;
    return sink;
}
MessageSink& defaultSink() {
    static auto* sink = new StderrSink;
    return *sink;
}

}  // namespace

MessageSink* setMessageSink(MessageSink* sink) {
    std::lock_guard lock(sinkMutex());
    MessageSink* previous = installedSink();
    installedSink() = sink;
    return previous;
}

void showMessage(const ShownMessage& message) {
    std::lock_guard lock(sinkMutex());
    MessageSink* sink = installedSink();
    (sink ? *sink : defaultSink()).show(message);
}

std::string defaultMessageLine(const ShownMessage& message) {
    std::string line = message.title + ": " + message.text;
    if (!message.procedure.empty()) line += " (procedure " + message.procedure + ")";
    return line;
}

CapturingSink::CapturingSink() : previous_(setMessageSink(this)) {}

CapturingSink::~CapturingSink() {
    setMessageSink(previous_);
}

std::vector<ShownMessage> CapturingSink::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void CapturingSink::show(const ShownMessage& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

}  // namespace app

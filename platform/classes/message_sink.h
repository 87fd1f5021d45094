// Where the class library's messages go: the process-wide message sink.
//
// The error manager and the INI manager hand every message they show to
// showMessage, which passes it to the installed sink. Until a display installs its
// own (a message box), the default sink writes one line to standard error:
//   title: text
// or, when a procedure name is known,
//   title: text (procedure NAME)
// Calls to the sink are serialised for the whole process, and installing a sink
// waits for a message being shown, so a sink may be removed and destroyed once
// setMessageSink has returned. A sink may itself show a message on the same thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/types.h"

namespace app {

// Message levels: Benign is recorded only, Notify is shown, Fatal is shown and then
// ends the program through the runtime's fatal path.
enum class Level : rt::BYTE { Benign = 0, Fatal = 3, Notify = 5 };

struct ShownMessage {
    int id;
    Level level;
    std::string title;
    std::string text;
    std::string procedure;  // empty when no procedure name is known
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const ShownMessage& message) = 0;
};

// Installs a sink for the whole process (nullptr: the default one) and returns the
// one it replaces (nullptr when that was the default).
MessageSink* setMessageSink(MessageSink* sink);

// Shows a message through the installed sink.
void showMessage(const ShownMessage& message);

// The line the default sink writes, without its line end.
std::string defaultMessageLine(const ShownMessage& message);

// Collects every message shown while it lives (tests). Installs itself on
// construction and puts back the sink it replaced on destruction; nest them in
// LIFO order.
class CapturingSink : public MessageSink {
public:
    CapturingSink();
    ~CapturingSink() override;
    CapturingSink(const CapturingSink&) = delete;
    CapturingSink& operator=(const CapturingSink&) = delete;

    std::vector<ShownMessage> messages() const;
    void show(const ShownMessage& message) override;

private:
    mutable std::mutex mutex_;
    std::vector<ShownMessage> messages_;
    MessageSink* previous_;
};

}  // namespace app

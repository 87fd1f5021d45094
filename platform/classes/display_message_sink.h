// Messages as message boxes: the sink a program installs so that the class
// library's messages reach the person (tests keep CapturingSink).
//
// Each message is one box with the title as its caption, the text, an OK button
// and an icon by level: Notify an exclamation mark, Fatal a stop sign, Benign
// (which the error manager records without showing) an information sign. The box
// waits for the answer on the showing thread (rt::message); other threads that
// show a message meanwhile wait for it, as every sink's calls are serialised.
#pragma once

#include "platform/classes/message_sink.h"
#include "platform/runtime/display.h"

namespace app {

class DisplayMessageSink : public MessageSink {
public:
    void show(const ShownMessage& message) override;

    // The icon a message of this level shows with.
    static rt::Icon IconFor(Level level) noexcept;
};

}  // namespace app

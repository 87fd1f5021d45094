// The message-box sink.
#include "platform/classes/display_message_sink.h"

namespace app {

void DisplayMessageSink::show(const ShownMessage& message) {
    // Fatal differs here only by icon; ErrorClass::Throw raises the runtime error after this
    // returns.
    rt::message(message.text, message.title, rt::kButtonOk, rt::kButtonOk, IconFor(message.level));
}

rt::Icon DisplayMessageSink::IconFor(Level level) noexcept {
    switch (level) {
        case Level::Fatal:
            return rt::Icon::Stop;
        case Level::Benign:
            return rt::Icon::Information;
        // Takes Notify and any level without its own case, just as ErrorClass::Throw treats those
        // as Notify.
        default:
            return rt::Icon::Exclamation;
    }
}

}  // namespace app

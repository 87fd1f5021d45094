// The Veskel program: real windows through the Qt display (Qt on the main thread,
// the program on runtime thread 1), message boxes for the class library's messages,
// then the program frame's process entry.
#include "frame/program_frame.h"
#include "platform/classes/display_message_sink.h"
#include "platform/display/qt/qt_display.h"

int main(int argc, char** argv) {
    app::DisplayMessageSink sink;
    app::setMessageSink(&sink);
    display::setProgramName("Veskel");
    return display::runQtApplication(argc, argv, [] { return frame::ProcessEntry(); });
}

// The message-box sink: what box each message shows, and that the showing thread
// waits for the person's answer.
#include "platform/classes/display_message_sink.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/classes/error_class.h"
#include "platform/display/headless/scripted_user.h"
#include "platform/runtime/runtime_error.h"
#include "platform/runtime/threads.h"

namespace {

constexpr int kFatalId = 901;
constexpr std::array<app::ErrorEntry, 1> kEntries{{
    {kFatalId, app::Level::Fatal, "Broken %File", "%File cannot go on."},
}};

// Installs the sink for the test and puts back the one before.
class DisplaySinkTest : public testing::Test {
protected:
    void SetUp() override { previous_ = app::setMessageSink(&sink_); }
    void TearDown() override { app::setMessageSink(previous_); }

    display::ScriptedUser user_;
    app::DisplayMessageSink sink_;
    app::MessageSink* previous_ = nullptr;
};

TEST_F(DisplaySinkTest, EachMessageIsABoxThatWaitsForItsAnswer) {
    struct Case {
        const char* name;
        int id;
        std::string caption, text;
        rt::Icon icon;
    };
    const Case cases[] = {
        {"notify", app::kMsgNoRecords, "No Records", "There are no records available to process.",
         rt::Icon::Exclamation},
        {"fatal", kFatalId, "Broken People", "People cannot go on.", rt::Icon::Stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> returned = false;
        const rt::LONG thread = rt::startThread([&] {
            rt::RuntimeErrorThrower thrower;  // a fatal message ends in a runtime error
            app::ErrorClass errors;
            errors.Init();
            errors.AddErrors(kEntries);
            try {
                errors.ThrowFile(c.id, "People");
            } catch (const rt::RuntimeError&) {
            }
            returned = true;
        });
        ASSERT_NE(thread, 0);
        // The thread may not have reached its box yet when the runtime first settles.
        std::optional<rt::MessageRequest> box;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(box = user_.message()) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(box) << "no box was shown";
        EXPECT_EQ(box->caption, c.caption);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->buttons, rt::kButtonOk);
        EXPECT_EQ(box->icon, c.icon);
        EXPECT_EQ(box->thread, thread);
        EXPECT_FALSE(returned) << "the thread goes on before the person answered";
        user_.answer(rt::kButtonOk);
        rt::joinThread(thread);
        EXPECT_TRUE(returned);
    }
}

}  // namespace

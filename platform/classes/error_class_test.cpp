// The error manager: placeholder substitution, levels, the default table and the
// procedure-name stack per thread and per manager; and the message sink.
#include "platform/classes/error_class.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/runtime_error.h"

namespace {

using app::CapturingSink;
using app::ErrorClass;
using app::ErrorEntry;
using app::ErrorStatusClass;
using app::Level;
using app::ShownMessage;

// This id differs from the 25 and 27 of the default table, so adding an entry under it extends the
// table and leaves the default messages alone.
constexpr int kTestId = 900;

// ---- placeholders -------------------------------------------------------------

struct PlaceholderCase {
    const char* name;
    // The views point at string literals, so they stay valid for as long as the entry that is
    // built from them.
    std::string_view title;
    std::string_view text;
    std::string wantTitle;
    std::string wantText;
};

// A row passes when the whole run of letters after '%' is compared, not a prefix: "%Fieldx" stays
// as it is, where prefix matching would give "IDx". The run in "%Message." ends at the full stop,
// so that one becomes "Main.".
TEST(ErrorClassPlaceholders, SubstitutedInTitleAndText) {
    const PlaceholderCase cases[] = {
        {"each of the four", "%File", "%File|%Field|%ErrorText|%Message", "people.db",
         "people.db|ID|disk full|Main"},
        {"any case", "%FILE", "%file %fIeLd", "people.db", "people.db ID"},
        {"followed by punctuation", "x", "The Procedure %Message.", "x", "The Procedure Main."},
        {"unknown word stays", "%Name", "%Files %Fieldx %Mess", "%Name", "%Files %Fieldx %Mess"},
        {"lone percent signs", "100%", "% %% %1 %", "100%", "% %% %1 %"},
        {"twice", "", "%Field=%Field", "", "ID=ID"},
        {"no placeholder", "Plain", "Nothing to replace", "Plain", "Nothing to replace"},
    };
    for (const PlaceholderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per row keeps an entry or a placeholder value of one row from reaching the
        // next.
        ErrorClass errors;
        const ErrorEntry entry{kTestId, Level::Notify, c.title, c.text};
        errors.AddErrors({&entry, 1});
        errors.SetFile("people.db");
        errors.SetField("ID");
        errors.SetErrorText("disk full");
        // The sink is not handed to the manager; building it is what redirects shown messages, so
        // it must exist before the throw.
        CapturingSink sink;
        errors.ThrowMessage(kTestId, "Main");
        const auto shown = sink.messages();
        // ASSERT rather than EXPECT, because the lines below index the first message and must not
        // run on an empty list.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, c.wantTitle);
        EXPECT_EQ(shown[0].text, c.wantText);
    }
}

// Replacing one placeholder after another would fail here in either order. With %Message first,
// the inserted "%File and %Field" would have its %File replaced too; with %File first, the
// inserted "%Message" would be replaced in turn. A single pass leaves both values as written.
TEST(ErrorClassPlaceholders, ValuesAreNotScannedAgain) {
    ErrorClass errors;
    const ErrorEntry entry{kTestId, Level::Notify, "t", "[%Message] [%File]"};
    errors.AddErrors({&entry, 1});
    errors.SetFile("%Message");
    CapturingSink sink;
    errors.ThrowMessage(kTestId, "%File and %Field");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].text, "[%File and %Field] [%Message]");
}

// SetFile is never called, so the name can only come from the argument of ThrowFile. It has to be
// in place before the title and the text are formatted, as both use it.
TEST(ErrorClassPlaceholders, ThrowFileFillsFile) {
    ErrorClass errors;
    const ErrorEntry entry{kTestId, Level::Notify, "Cannot open %File", "%File is locked"};
    errors.AddErrors({&entry, 1});
    CapturingSink sink;
    errors.ThrowFile(kTestId, "States");
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].title, "Cannot open States");
    EXPECT_EQ(sink.messages()[0].text, "States is locked");
}

// ---- levels -------------------------------------------------------------------

TEST(ErrorClassLevels, ShownRecordedAndRaisedByLevel) {
    struct Case {
        const char* name;
        Level level;
        // Whether the sink receives the message; the status must hold it in either case.
        bool shown;
        bool fatal;
        // The level expected from the return value and in the shown message. For the fatal row
        // only the shown message can be compared, since the call does not return.
        Level reported;
    };
    // The last row uses 4 because the defined levels are 0, 3 and 5, so it matches none of them.
    const Case cases[] = {
        {"benign", Level::Benign, false, false, Level::Benign},
        {"notify", Level::Notify, true, false, Level::Notify},
        {"fatal", Level::Fatal, true, true, Level::Fatal},
        {"unknown level counts as notify", static_cast<Level>(4), true, false, Level::Notify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the manager so that it is destroyed after it: Init keeps a reference to
        // the status, not a copy.
        ErrorStatusClass status;
        ErrorClass errors;
        errors.Init(status);
        const ErrorEntry entry{kTestId, c.level, "Title", "Text of %Message"};
        errors.AddErrors({&entry, 1});
        CapturingSink sink;
        // It has to be in place before the throw, since the fatal row expects the runtime error to
        // arrive as an exception that the catch below can examine.
        rt::RuntimeErrorThrower thrower;
        bool raised = false;
        try {
            EXPECT_EQ(errors.ThrowMessage(kTestId, "it"), c.reported);
        } catch (const rt::RuntimeError& e) {
            raised = true;
            EXPECT_EQ(e.code(), kTestId);
            EXPECT_THAT(e.what(), testing::HasSubstr("Text of it"));
        }
        // These checks stand after the try block so that they run for the fatal row too. They show
        // that the message was recorded and shown before the error was raised, as nothing in the
        // manager runs after the raise.
        EXPECT_EQ(raised, c.fatal);
        EXPECT_EQ(status.LastCode(), kTestId);
        EXPECT_EQ(status.LastText(), "Text of it");
        const auto shown = sink.messages();
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(shown[0].id, kTestId);
            EXPECT_EQ(shown[0].level, c.reported);
            EXPECT_EQ(shown[0].text, "Text of it");
        }
    }
}

// ---- the table ----------------------------------------------------------------

TEST(ErrorClassTable, DefaultMessages) {
    struct Case {
        int id;
        // Entry 25 has no placeholder, so its row passes an empty value; entry 27 puts the value
        // into its text.
        const char* message;
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {25, "", "No Records", "There are no records available to process."},
        {27, "Main", "Procedure not defined", "The Procedure Main has not been defined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ErrorClass errors;
        CapturingSink sink;
        EXPECT_EQ(errors.ThrowMessage(c.id, c.message), Level::Notify);
        const auto shown = sink.messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, c.title);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].level, Level::Notify);
    }
}

TEST(ErrorClassTable, UnknownIdIsShownNamingIt) {
    ErrorClass errors;
    CapturingSink sink;
    EXPECT_EQ(errors.Throw(4711), Level::Notify);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_EQ(sink.messages()[0].id, 4711);
    // Only the number is looked for, so the wording of the fallback message can change without
    // breaking the test.
    EXPECT_THAT(sink.messages()[0].text, testing::HasSubstr("4711"));
}

TEST(ErrorClassTable, AddedEntryReplacesSameIdAndTextsAreCopied) {
    ErrorClass errors;
    {
        std::string title = "Empty";
        std::string text = "Nothing in %File";
        // The default entry 25 is at the Notify level. This one is Benign, so an empty sink
        // further down proves that the level was replaced along with the texts.
        const ErrorEntry entry{25, Level::Benign, title, text};
        errors.AddErrors({&entry, 1});
        // Writing the same number of characters reuses the string's buffer, so a view kept by the
        // manager would now read a row of x's instead of the title.
        title.assign(title.size(), 'x');  // the manager must not refer to these
        text.assign(text.size(), 'x');
    }
    ErrorStatusClass status;
    errors.Init(status);
    CapturingSink sink;
    EXPECT_EQ(errors.ThrowFile(25, "People"), Level::Benign);
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(status.LastText(), "Nothing in People");
}

// The second Init must replace the first. If the manager still referred to the outside status, the
// throw would leave 25 there instead of the initial 0.
TEST(ErrorClassTable, InitWithoutStatusRecordsIntoItsOwn) {
    ErrorStatusClass outside;
    ErrorClass errors;
    errors.Init(outside);
    errors.Init();
    CapturingSink sink;
    errors.Throw(25);
    EXPECT_EQ(outside.LastCode(), 0);
}

// ---- procedure names ----------------------------------------------------------

TEST(ErrorClassProcedures, PushPopAndPopOnEmpty) {
    ErrorClass errors;
    errors.SetProcedureName();  // popping nothing is harmless
    EXPECT_EQ(errors.ProcedureDepth(), 0u);
    EXPECT_EQ(errors.GetProcedureName(), "");
    errors.SetProcedureName("Main");
    errors.SetProcedureName("BuildQueue");
    EXPECT_EQ(errors.ProcedureDepth(), 2u);
    EXPECT_EQ(errors.GetProcedureName(), "BuildQueue");
    errors.SetProcedureName();
    EXPECT_EQ(errors.GetProcedureName(), "Main");
    // The first of these two pops removes "Main"; the second meets an empty stack again, this time
    // one that has been used, and must leave the depth at 0 instead of wrapping the unsigned
    // count.
    errors.SetProcedureName();
    errors.SetProcedureName();
    EXPECT_EQ(errors.ProcedureDepth(), 0u);
    EXPECT_EQ(errors.GetProcedureName(), "");
}

// The name is taken from the top of the stack at the moment of the throw, so the same id carries
// no procedure before the push and "PrintPeopleQueue" after it.
TEST(ErrorClassProcedures, ShownMessageNamesTheCallersProcedure) {
    ErrorClass errors;
    CapturingSink sink;
    errors.Throw(25);
    errors.SetProcedureName("PrintPeopleQueue");
    errors.Throw(25);
    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].procedure, "");
    EXPECT_EQ(shown[1].procedure, "PrintPeopleQueue");
}

TEST(ErrorClassProcedures, EachThreadHasItsOwnStack) {
    ErrorClass errors;
    errors.SetProcedureName("Main");
    CapturingSink sink;
    // Counts the two worker threads only; the main thread waits through join.
    std::latch pushed(2);
    // Keeps both names pushed until both threads have thrown, so that neither stack is already
    // empty while the other thread's message is being built.
    std::latch checked(2);
    // A thread writes only the element at its own index, and the main thread reads them after the
    // joins, so the arrays need no lock.
    std::string seen[2];
    std::size_t depth[2] = {};
    auto body = [&](int i, std::string name) {
        errors.SetProcedureName(name);
        errors.SetFile(name + ".db");
        pushed.arrive_and_wait();  // both threads have pushed before either looks
        seen[i] = errors.GetProcedureName();
        depth[i] = errors.ProcedureDepth();
        errors.ThrowFile(kTestId, name + ".db");
        checked.arrive_and_wait();
        errors.SetProcedureName();
    };
    // The entry is added before the threads start; without it their throws could find id 900
    // unknown and show the fallback text.
    const ErrorEntry entry{kTestId, Level::Notify, "t", "%File"};
    errors.AddErrors({&entry, 1});
    std::thread a(body, 0, "ListTestQ");
    std::thread b(body, 1, "Browse2");
    a.join();
    b.join();
    EXPECT_EQ(seen[0], "ListTestQ");
    EXPECT_EQ(seen[1], "Browse2");
    // A depth of 1 shows that a worker starts with an empty stack: had it shared the main thread's
    // "Main", the depth would be at least 2.
    EXPECT_EQ(depth[0], 1u);
    EXPECT_EQ(depth[1], 1u);
    EXPECT_EQ(errors.GetProcedureName(), "Main");
    EXPECT_EQ(errors.ProcedureDepth(), 1u);
    // The two messages may arrive in either order, so the check compares the procedure and the
    // text within one message, for example "Browse2" with "Browse2.db".
    for (const ShownMessage& m : sink.messages()) {
        EXPECT_EQ(m.text, m.procedure + ".db") << "a thread's message carried another's values";
    }
    EXPECT_EQ(sink.messages().size(), 2u);
}

// The push and pop on the second manager run on the same thread as the first one's push, so stacks
// kept by thread alone would mix them and the first assertion would already see a depth of 1.
TEST(ErrorClassProcedures, EachManagerHasItsOwnStack) {
    ErrorClass first;
    ErrorClass second;
    first.SetProcedureName("Main");
    EXPECT_EQ(second.ProcedureDepth(), 0u);
    second.SetProcedureName("Other");
    second.SetProcedureName();
    EXPECT_EQ(first.GetProcedureName(), "Main");
    EXPECT_EQ(first.ProcedureDepth(), 1u);
}

// A manager built where a dead one stood must not inherit its stacks, on this
// thread or on another that is still running.
TEST(ErrorClassProcedures, NewManagerInSameStorageStartsEmpty) {
    // Raw storage gives both managers exactly the same address, which catches per-thread data that
    // is found by address alone. The alignas is needed because a char array has no such alignment
    // by itself.
    alignas(ErrorClass) unsigned char storage[sizeof(ErrorClass)];
    auto* errors = ::new (storage) ErrorClass;
    errors->SetProcedureName("Main");
    std::latch pushed(1);
    std::latch rebuilt(1);
    // Starts at a value no correct run yields, so a thread that never stored its result cannot
    // pass for an empty stack.
    std::size_t otherDepth = 99;
    // The pointer is captured by reference, so after the second latch the thread uses the newly
    // built manager. Without the latches it could read the pointer while it is being changed.
    std::thread other([&] {
        errors->SetProcedureName("Worker");
        pushed.count_down();
        rebuilt.wait();
        otherDepth = errors->ProcedureDepth();
    });
    // The old manager may be destroyed only once the worker has finished its push; until then that
    // thread is still inside one of its methods.
    pushed.wait();
    errors->~ErrorClass();
    errors = ::new (storage) ErrorClass;
    rebuilt.count_down();
    other.join();
    EXPECT_EQ(errors->ProcedureDepth(), 0u);
    EXPECT_EQ(otherDepth, 0u);
    // Placement new has no matching automatic cleanup, so the destructor is called by hand, after
    // the worker has been joined.
    errors->~ErrorClass();
}

// Thread 3 pushes "P3" and throws with "3", so its messages must read "The Procedure 3 has not
// been defined." A lost message changes the total of 8 * 200 = 1600, and a value leaking between
// threads breaks the match of name and text.
TEST(ErrorClassThreads, ConcurrentThrowsAllReachTheSink) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    ErrorStatusClass status;
    ErrorClass errors;
    errors.Init(status);
    CapturingSink sink;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            errors.SetProcedureName("P" + std::to_string(t));
            for (int i = 0; i < kEach; ++i) errors.ThrowMessage(27, std::to_string(t));
            errors.SetProcedureName();
        });
    }
    for (auto& th : threads) th.join();
    const auto shown = sink.messages();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kThreads * kEach));
    for (const ShownMessage& m : shown) {
        // substr(1) drops the leading "P" and leaves the thread number that was passed as
        // %Message.
        EXPECT_EQ(m.text, "The Procedure " + m.procedure.substr(1) + " has not been defined.");
    }
    // The last writer is not known, but all the threads throw the same id, so the code is the same
    // whichever comes last.
    EXPECT_EQ(status.LastCode(), 27);
}

// ---- the sink -----------------------------------------------------------------

TEST(MessageSink, DefaultLine) {
    // An empty procedure name leaves out the whole parenthesised part, not just the name in it.
    EXPECT_EQ(app::defaultMessageLine({25, Level::Notify, "No Records", "None.", ""}),
              "No Records: None.");
    EXPECT_EQ(app::defaultMessageLine({27, Level::Notify, "T", "X.", "Main"}),
              "T: X. (procedure Main)");
}

// The inner sink takes over while it lives, and its destruction puts the outer one back. Two
// different ids tell the messages apart: the outer sink must hold 27 alone, not the 25 thrown
// inside the block.
TEST(MessageSink, CapturingSinksNestAndRestore) {
    ErrorClass errors;
    CapturingSink outer;
    {
        CapturingSink inner;
        errors.Throw(25);
        EXPECT_EQ(inner.messages().size(), 1u);
    }
    errors.Throw(27);
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0].id, 27);
}

}  // namespace

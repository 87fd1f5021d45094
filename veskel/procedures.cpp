// Main (the MDI frame "List From Queue": sample rows and the import into TestQ,
// and the menu item that starts a browse thread) and UpdateTstQueue (the form
// over the calling thread's TestQ buffer), on the frame's procedure pattern; also
// the window structures of VESKEL001_RSC.
#include "veskel/procedures.h"

#include <array>
#include <cstdio>
#include <string>

#include "frame/procedure.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"
#include "veskel/import.h"
#include "veskel/program.h"

namespace veskel {

namespace {

using rt::StdAction;

// The frame: no controls; its menu bar holds -1 to -18 in declaration order.
rt::WindowDef appFrame() {
    // Control numbers follow the order of these calls, and separators and menu headers count too:
    // ?MENUBAR1 is -1, ?FILEMENU -2, ?PRINTSETUP -3, ?SEPARATOR1 -4, ?EXIT -5, ?ITEM3 -6. An entry
    // inserted above ?ITEM3 shifts it, and kItem3 must move with it.
    return rt::WindowBuilder("P1$APPFRAME", "List From Queue")
        .size(310, 190)
        .font("Microsoft Sans Serif", 10)
        .kind(rt::WindowKind::MdiFrame)
        .menubar("?MENUBAR1")
        .menu("?FILEMENU", "&File")
        .item("?PRINTSETUP", "P&rint Setup...")
        .tip("Setup Printer")
        .action(StdAction::PrintSetup)
        .separator("?SEPARATOR1")
        .item("?EXIT", "E&xit")
        .tip("Exit this application")
        .action(StdAction::Close)
        .endMenu()
        .item("?ITEM3", "Browse && Edit")
        .menu("?EDITMENU", "&Edit")
        .item("?CUT", "Cu&t")
        .tip("Remove item to Windows Clipboard")
        .action(StdAction::Cut)
        .item("?COPY", "&Copy")
        .tip("Copy item to Windows Clipboard")
        .action(StdAction::Copy)
        .item("?PASTE", "&Paste")
        .tip("Paste contents of Windows Clipboard")
        .action(StdAction::Paste)
        .endMenu()
        .menu("?MENU1", "&Window")
        .tip("Create and Arrange windows")
        .action(StdAction::WindowList)
        .item("?TILE", "T&ile")
        .tip("Make all open windows visible")
        .action(StdAction::Tile)
        .item("?CASCADE", "&Cascade")
        .tip("Stack all open windows")
        .action(StdAction::Cascade)
        .item("?ARRANGE", "&Arrange Icons")
        .tip("Align all window icons")
        .action(StdAction::ArrangeIcons)
        .endMenu()
        .menu("?MENU2", "&Help")
        .tip("Windows Help")
        .item("?HELPINDEX", "&Contents")
        .tip("View the contents of the help file")
        .action(StdAction::HelpIndex)
        .item("?HELPSEARCH", "&Search for Help On...")
        .tip("Search for help on a subject")
        .action(StdAction::HelpSearch)
        .item("?HELPONHELP", "&How to Use Help")
        .tip("How to use Windows Help")
        .action(StdAction::HelpOnHelp)
        .endMenu()
        .build();
}

// The form: prompts and entries 1 to 8, OK 9, Cancel 10.
rt::WindowDef updateForm() {
    // Prompts take numbers as well as entries, so the first name's entry is 4 (prompt 1, entry 2,
    // prompt 3, entry 4). Reordering these calls means adjusting kFirstName, kOkButton and
    // kCancelButton.
    return rt::WindowBuilder("P19$WINDOW", "Update Queue Element")
        .size(156, 88)
        .font("MS Sans Serif", 8)
        .kind(rt::WindowKind::MdiChild)
        .prompt("?CUS:CUSTOMERNUMBER:PROMPT", "Customer Number:")
        .at(9, 9)
        .entry("?CUS:CUSTOMERNUMBER", "n-14")
        .at(73, 8, 60, 10)
        .prompt("?CUS:FIRSTNAME:PROMPT", "First Name:")
        .at(31, 23)
        .entry("?CUS:FIRSTNAME", "s20")
        .at(73, 22, 60, 10)
        .prompt("?CUS:LASTNAME:PROMPT", "Last Name:")
        .at(30, 37)
        .entry("?CUS:LASTNAME", "s20")
        .at(73, 36, 60, 10)
        .prompt("?CUS:PHONE:PROMPT", "Phone:")
        .at(45, 53)
        .entry("?CUS:PHONE", "s20")
        .at(73, 52, 60, 10)
        .button("?OKBUTTON", "&OK")
        .at(37, 71, 35, 14)
        .defaultButton()
        .button("?CANCELBUTTON", "&Cancel")
        .at(77, 71, 43, 14)
        .build();
}

// Built during static initialization, so BrowseWindowDef(), defined in another source file, runs
// then too and must not rely on that file's dynamically initialized globals.
const rt::ResourceRegistration kResources("VESKEL001_RSC",
                                          {appFrame(), BrowseWindowDef(), updateForm()});

constexpr rt::LONG kItem3 = -6;  // "Browse && Edit"
constexpr rt::LONG kFirstName = 4, kOkButton = 9, kCancelButton = 10;
// A frame property of the runtime that Main sets to 0; ours keeps it and does nothing.
constexpr int kFrameProperty7900 = 0x7900;
constexpr std::size_t kBrowseStack = 25000;

// The entry's text is just the %Message placeholder, which takes the text given to ThrowMessage.
constexpr std::array<app::ErrorEntry, 1> kErrors{{
    {kMsgImportStopped, app::Level::Benign, "Import stopped", "%Message"},
}};

// Holds no customer number: SetupBeforeOpen counts the rows as it adds them, so the order of
// kSampleRows decides the numbers.
struct SampleRow {
    const char* first;
    const char* last;
    const char* phone;
};
constexpr std::array<SampleRow, 4> kSampleRows{{
    {"Ann", "Dahl", "123-5678"},
    {"Eira", "Hauge", "555-1234"},
    {"Sigrid", "Strand", "555-5678"},
    {"Ingrid", "Bakken", "789-5678"},
}};

// A fault in the import file: one line on standard error, and the same text in
// the error status, never a box.
void reportImportFault(const std::string& text) {
    // The text goes through "%s", so a percent sign in it prints as it stands.
    std::fprintf(stderr, "%s\n", text.c_str());
    // The entry must be registered before ThrowMessage can look up kMsgImportStopped.
    ProgramErrors->AddErrors(kErrors);
    ProgramErrors->ThrowMessage(kMsgImportStopped, text);
}

class MainFrame : public frame::WindowProcedure<> {
public:
    explicit MainFrame(rt::WindowHandle w) : frame::WindowProcedure<>("Main", w) {}

    // The lambda captures nothing, so a browse thread holds no reference to this frame object. The
    // base class gets each accept, the browse item's included.
    rt::BYTE TakeAccepted() override {
        // Each choice starts one more browse; nobody waits for it.
        if (rt::accepted() == kItem3) rt::startThread([] { ListTestQ(); }, kBrowseStack);
        return frame::WindowProcedure<>::TakeAccepted();
    }

protected:
    // Fills the queue through the calling thread's record buffer: every pass sets all four fields
    // again, then add() appends them as a row, giving Ann 1 and Ingrid 4. The samples are in the
    // queue before the import starts.
    void SetupBeforeOpen() override {
        CustomerRecord& buf = TestQ.buffer();
        rt::LONG number = 0;
        for (const SampleRow& r : kSampleRows) {
            buf.CUSTOMERNUMBER = ++number;
            buf.FIRSTNAME = r.first;
            buf.LASTNAME = r.last;
            buf.PHONE = r.phone;
            TestQ.add();
        }
        ImportFileInstance* imp = ImportFile();
        if (!imp) return;  // nothing bound: no file to read
        // An empty result means the import met no fault.
        const std::string fault = ImportCustomers(imp->file, imp->rec, TestQ);
        if (!fault.empty()) reportImportFault(fault);
    }
    void SetupAfterAlerts() override { rt::setProperty(Window(), 0, kFrameProperty7900, 0); }
};

// The form edits TestQ's buffer in place, so OK needs no copying from the entries, while Cancel
// has to undo what was typed from the copy in saved_.
class UpdateForm : public frame::WindowProcedure<> {
public:
    UpdateForm(rt::WindowHandle w, CustomerRecord& saved)
        : frame::WindowProcedure<>("UpdateTstQueue", w), saved_(saved) {}

    rt::BYTE TakeAccepted() override {
        switch (rt::accepted()) {
            case kOkButton:
                // Any other request closes the form without storing. For a change, put() writes to
                // the row this thread fetched, wherever it now stands: row 2 fetched from 1 2 3 4
                // is still the one written after another browse has turned the order into 3 2 1 5.
                if (REQUEST == app::kInsertRecord) {
                    TestQ.add();
                } else if (REQUEST == app::kChangeRecord) {
                    TestQ.put();  // stores nothing when another thread deleted the row
                }
                // The close is posted rather than done here, so the base class still handles this
                // accept.
                rt::postToWindow(Window(), rt::kEventCloseWindow);
                break;
            case kCancelButton:
                TestQ.buffer() = saved_;
                rt::postToWindow(Window(), rt::kEventCloseWindow);
                break;
            default:
                break;
        }
        return frame::WindowProcedure<>::TakeAccepted();
    }

protected:
    // The copy is taken before SetupAfterAlerts fills in a number, so Cancel takes that number
    // back as well.
    void SetupBeforeRequest() override { saved_ = TestQ.buffer(); }
    void SetupAfterAlerts() override {
        if (REQUEST != app::kInsertRecord) return;
        // The proposed number is the row count plus one: with the four sample rows it is 5.
        TestQ.buffer().CUSTOMERNUMBER = TestQ.records() + 1;
        // An insert starts at the first name, since the number is already filled in; a change
        // keeps the default first field.
        FIRSTFIELD = kFirstName;
    }

private:
    // Refers to the local in UpdateTstQueue, which outlives the form.
    CustomerRecord& saved_;
};

}  // namespace

void UpdateTstQueue() {
    CustomerRecord saved = rt::blankRecord<CustomerRecord>();
    // The entries are bound to this thread's own buffer, so the call must come from the thread
    // that cleared the buffer or fetched the row. Forms on two threads do not see each other's
    // typing.
    CustomerRecord& buf = TestQ.buffer();
    frame::RunWindowProcedure<UpdateForm>("VESKEL001_RSC", "P19$WINDOW",
                                          rt::Bindings()
                                              .use("?CUS:CUSTOMERNUMBER", buf.CUSTOMERNUMBER)
                                              .use("?CUS:FIRSTNAME", buf.FIRSTNAME)
                                              .use("?CUS:LASTNAME", buf.LASTNAME)
                                              .use("?CUS:PHONE", buf.PHONE),
                                          saved);
}

}  // namespace veskel

void Main() {
    // Must come first: MainFrame asks for the bound file in SetupBeforeOpen, while the window
    // procedure is starting, and skips the import when it gets null.
    veskel::BindImportFile();
    frame::RunWindowProcedure<veskel::MainFrame>("VESKEL001_RSC", "P1$APPFRAME", rt::Bindings());
}

// ListSortClass over a customer list, headless: header clicks by the runtime's
// input, the rows, sort text, sticky variable and every header after each step.
#include "veskel/list_sort_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/headless/headless_display.h"
#include "platform/runtime/display.h"
#include "platform/runtime/events.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/window.h"
#include "platform/runtime/window_def.h"
#include "veskel/records.h"

namespace {

using rt::LONG;
using veskel::CustomerRecord;
using veskel::ListSortClass;

constexpr LONG kStop = 900;  // posted by the test to end a loop
// The number between the # signs is the record field a column shows, so columns 1 to 4 show fields
// 2 to 5. Tests that build a key by hand rely on this: First Name is field 3.
constexpr const char* kFormat =
    "60L(2)|M~Customer Number~L(1)@n-14@#2#80L(2)|M~First Name~L(0)@s20@#3#"
    "80L(2)|M~Last Name~L(0)@s20@#4#80L(2)|M~Phone~L(0)@s20@#5#";
// What headers() returns while no column carries an indicator.
constexpr const char* kPlain = "Customer Number|First Name|Last Name|Phone";

struct Row {
    LONG number;
    const char* first;
    const char* last;
};
// The rows are out of order for every column the tests sort by. The numbers would sort differently
// as text, and some names differ only in case, so a wrong kind of compare shows up in the row
// order.
const Row kRows[] = {
    {10, "bob", "Smith"}, {9, "Alice", "smith"}, {-1, "alice", "Jones"}, {100, "Carl", "Jones"}};

// Each test gets an open window whose control 1 lists q, and a sorter already bound to both. The
// table tests need a fresh set for each case, so they call TearDown, q.free() and SetUp
// themselves.
class ListSortTest : public ::testing::Test {
protected:
    // The window has to be open before Init, which binds to the thread's current window and reads
    // the columns from its list.
    void SetUp() override {
        for (const Row& r : kRows) add(r.number, r.first, r.last);
        w = rt::openWindow(
            std::make_shared<const rt::WindowDef>(rt::WindowBuilder("P11$WINDOW", "Browse")
                                                      .size(280, 100)
                                                      .list("?LIST1")
                                                      .at(4, 13, 276, 75)
                                                      .format(kFormat)
                                                      .build()),
            rt::Bindings().use("?LIST1", q));
        s.Construct();
        s.Init(1, q, 0);
    }
    // Leaves the rows in q. A test that calls SetUp again must free q first, or the four rows
    // would be there twice.
    void TearDown() override {
        rt::closeWindow(w);
        s.Destruct();
    }

    // Appends at the end of the queue, whatever order the rows are in. The buffer is blanked first
    // so that fields not set here, such as the phone, keep nothing from the record before.
    void add(LONG number, const char* first, const char* last) {
        q.buffer = rt::blankRecord<CustomerRecord>();
        q.buffer.CUSTOMERNUMBER = number;
        q.buffer.FIRSTNAME = first;
        q.buffer.LASTNAME = last;
        q.add();
    }
    // Runs the window's loop over what is queued, handing every event to the class.
    void run() {
        // Goes behind the input already queued, so the clicks are handled before the loop ends.
        // TakeEvent sees this event as well, so run() gives the class at least one event even when
        // nothing else is waiting.
        rt::post(kStop);
        rt::runEventLoop(w, [this](const rt::Event& e) {
            s.TakeEvent();  // as a host does, for every event before its own handling
            return e.number == kStop ? rt::LoopAction::Break : rt::LoopAction::Continue;
        });
    }
    // The click is only queued by the input call; the sort happens inside run().
    void click(int column, int key) {
        rt::input::clickHeader(w, 1, column, key);
        run();
    }
    std::string numbers() const {
        std::string out;
        for (LONG n = 1; n <= q.records(); ++n)
            out += (n > 1 ? " " : "") + std::to_string(q.row(n).CUSTOMERNUMBER);
        return out;
    }
    // Reads the texts back from the list control and not from COLUMNS, whose HEADERTEXT holds them
    // without indicators.
    std::string headers() const {
        std::string out;
        for (int c = 1; c <= 4; ++c)
            out += (c > 1 ? "|" : "") + rt::getProperty(w, 1, rt::prop::kColumnHeader, c);
        return out;
    }

    // Declared before the sorter, which keeps a pointer to it, so that it is destroyed after the
    // sorter.
    rt::Queue<CustomerRecord> q;
    rt::WindowHandle w = 0;
    ListSortClass s;
};

constexpr int kStd = rt::kKeyMouseLeft;
constexpr int kCtrl = rt::kKeyCtrlMouseLeft;
constexpr int kShift = rt::kKeyShiftMouseLeft;

// One click and the state expected after it. The steps of a case run on the same sorter, so each
// starts from the keys and the row order the previous one left.
struct Step {
    int column;
    int key;
    const char* rows;  // customer numbers in row order after the click
    const char* text;  // sort text
    const char* headers;
};
// In the three option strings the character's position is the column: "0001" concerns column 4
// only. In direction, 1 is ascending only, 2 descending only and 3 not sortable; another character
// or a missing one sets no restriction.
struct ClickCase {
    const char* what;
    const char* notSortable;
    const char* caseSensitive;
    const char* direction;
    LONG multiKey;
    std::vector<Step> steps;
};

TEST_F(ListSortTest, ClickSequences) {
    // Rows that tie on every key keep the order they had. +3 on 10 9 -1 100 puts the Jones rows -1
    // and 100 first, then 10 and 9, which tie as Smith and smith. Adding +1 settles that tie as 9
    // 10, and reversing column 3 moves both Smiths to the front while column 1 still ascends. A
    // plain click on a column that is already a key reverses it even if it was a further key: +1
    // within -3+1 becomes -1.
    const ClickCase cases[] = {
        {"plain, again reversed, Shift clears and leaves the order",
         "",
         "",
         "",
         1,
         {{1, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"},
          {1, kStd, "100 10 9 -1", "-1", "Customer Number[-]|First Name|Last Name|Phone"},
          {1, kShift, "100 10 9 -1", "", kPlain}}},
        {"Ctrl adds a key, Ctrl again reverses in place, plain makes one key",
         "",
         "",
         "",
         1,
         {{3, kStd, "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"},
          {1, kCtrl, "-1 100 9 10", "+3+1", "Customer Number[+2]|First Name|Last Name[+1]|Phone"},
          {3, kCtrl, "9 10 -1 100", "-3+1", "Customer Number[+2]|First Name|Last Name[-1]|Phone"},
          {1, kStd, "100 10 9 -1", "-1", "Customer Number[-]|First Name|Last Name|Phone"}}},
        {"a plain click on another column replaces the keys",
         "",
         "",
         "",
         1,
         {{3, kStd, "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"},
          {2, kCtrl, "-1 100 9 10", "+3+2", "Customer Number|First Name[+2]|Last Name[+1]|Phone"},
          {1, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"}}},
        {"case-insensitive ties keep their order",
         "",
         "",
         "",
         1,
         {{2, kStd, "9 -1 10 100", "+2", "Customer Number|First Name[+]|Last Name|Phone"}}},
        {"case-sensitive compares bytes",
         "",
         "01",
         "",
         1,
         {{2, kStd, "9 100 -1 10", "+2", "Customer Number|First Name[+]|Last Name|Phone"}}},
        {"not sortable by the first string or by direction 3",
         "0001",
         "",
         "03",
         1,
         {{4, kStd, "10 9 -1 100", "", kPlain},
          {2, kStd, "10 9 -1 100", "", kPlain},
          {1, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"},
          {4, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"}}},
        {"ascending only stays ascending",
         "",
         "",
         "1",
         1,
         {{1, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"},
          {1, kStd, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"}}},
        {"descending only starts descending",
         "",
         "",
         "2x",
         1,
         {{1, kStd, "100 10 9 -1", "-1", "Customer Number[-]|First Name|Last Name|Phone"},
          {2, kCtrl, "100 10 9 -1", "-1+2", "Customer Number[-1]|First Name[+2]|Last Name|Phone"}}},
        {"MULTIKEY 0 takes Ctrl as a plain click",
         "",
         "",
         "",
         0,
         {{3, kStd, "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"},
          {1, kCtrl, "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"}}},
        {"a column past the last one changes nothing",
         "",
         "",
         "",
         1,
         {{3, kStd, "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"},
          {7, kStd, "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"}}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp has already run once for the whole test, so each case starts by undoing the
        // previous state.
        TearDown();
        q.free();
        SetUp();
        char sticky[6];
        // Set after SetUp because Init drops the sticky variable and turns MULTIKEY on.
        s.STICKYSORT = {sticky, sizeof sticky};
        s.MULTIKEY = c.multiKey;
        // Has to come before ApplyInitialSort, after which column options are no longer accepted.
        s.SetColumnOptions(c.notSortable, c.caseSensitive, c.direction, 1, 0, 1);
        s.ApplyInitialSort();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::to_string(step.column) + " with " + std::to_string(step.key));
            click(step.column, step.key);
            EXPECT_EQ(numbers(), step.rows);
            EXPECT_EQ(s.GetSortString(), step.text);
            // The sticky variable has a fixed length and no terminating null: the text is filled
            // up with blanks, so "+3" is expected as "+3" and four blanks.
            std::string padded = step.text;
            padded.resize(sizeof sticky, ' ');
            EXPECT_EQ(std::string(sticky, sizeof sticky), padded);
            EXPECT_EQ(headers(), step.headers);
        }
    }
}

TEST_F(ListSortTest, InitialSortTexts) {
    struct Case {
        const char* initial;
        const char* rows;
        const char* text;
        const char* headers;
    };
    // A missing sign means ascending, so "2-1" reads as +2-1. A sign without a number, a stray
    // character and a column that does not exist are skipped, and the keys after them still count.
    // 4294967299 is 2^32 + 3: cut to 32 bits it would pass for column 3 and the text would be
    // +3+3. A column named twice stays twice in the sort text, but its header shows only the first
    // level.
    const Case cases[] = {
        {"2-1", "9 -1 10 100", "+2-1", "Customer Number[-2]|First Name[+1]|Last Name|Phone"},
        {"+1-", "-1 9 10 100", "+1", "Customer Number[+]|First Name|Last Name|Phone"},
        {"+9", "10 9 -1 100", "", kPlain},
        {"+99999999999", "10 9 -1 100", "", kPlain},
        {"+99999999999-3", "10 9 -1 100", "-3", "Customer Number|First Name|Last Name[-]|Phone"},
        {"+4294967299+0+3", "-1 100 10 9", "+3", "Customer Number|First Name|Last Name[+]|Phone"},
        {"-3x+1", "9 10 -1 100", "-3+1", "Customer Number[+2]|First Name|Last Name[-1]|Phone"},
        {"+3+3", "-1 100 10 9", "+3+3", "Customer Number|First Name|Last Name[+1]|Phone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        TearDown();
        q.free();
        SetUp();
        // Four characters, which the longest texts here, such as "+2-1", fill exactly.
        char sticky[4];
        s.STICKYSORT = {sticky, sizeof sticky};
        s.INITIALSORT = c.initial;
        s.ApplyInitialSort();
        EXPECT_EQ(numbers(), c.rows);
        EXPECT_EQ(s.GetSortString(), c.text);
        std::string cut = c.text;
        cut.resize(sizeof sticky, ' ');
        EXPECT_EQ(std::string(sticky, sizeof sticky), cut);
        EXPECT_EQ(headers(), c.headers);
    }
}

// A key whose direction its column forbids is dropped, not turned round: -1 and +2 both go, and +3
// is left as the only key. INITIALSORT itself stays as it was given.
TEST_F(ListSortTest, InitialSortHonoursDirectionsAndMultiKey) {
    s.MULTIKEY = 0;
    s.SetColumnOptions("", "", "12", 0, 0, 0);
    s.INITIALSORT = "-1+2+3";  // column 1 ascending only, column 2 descending only
    s.ApplyInitialSort();
    EXPECT_EQ(s.GetSortString(), "+3");
    EXPECT_EQ(s.INITIALSORT, "-1+2+3");
    // Would mark column 1 as not sortable if it were still accepted; the ascending-only bit set
    // before must remain the only one.
    s.SetColumnOptions("1", "", "", 0, 0, 0);
    EXPECT_EQ(s.COLUMNS->row(1).SORTOPTIONS, veskel::kSortAscendingOnly)
        << "options are blocked once the initial sort ran";
}

// SetUp has already run Init once, so this also covers a second Init on the same list, which must
// leave the three alert keys in the same slots.
TEST_F(ListSortTest, InitSetsItsFieldsAndReadsTheColumns) {
    // Init puts its third argument into this property along with what is there: 3 and 4 give 7.
    rt::setProperty(w, 1, 0x7CFD, 3);
    char sticky[3] = {'a', 'b', 'c'};
    s.STICKYSORT = {sticky, 3};
    s.Init(1, q, 4);
    EXPECT_EQ(s.ALERTKEYSTD, 0x81);
    EXPECT_EQ(s.ALERTKEYMULTI, 0x201);
    EXPECT_EQ(s.ALERTKEYCLEAR, 0x101);
    EXPECT_EQ(s.MULTIKEY, 1);
    EXPECT_EQ(s.SHOWCURSORONSORT, 1);
    EXPECT_EQ(s.SORTONCHANGES, 1);
    // Init forgets the caller's variable, so a host that wants a sticky sort must set it after
    // Init.
    EXPECT_EQ(s.STICKYSORT.address, nullptr);
    EXPECT_EQ(rt::getPropertyLong(w, 1, 0x7CFD), 7);
    // The keys of the first Init and of this one, in slots standard, multi, clear.
    const LONG keys[] = {0x81, 0x201, 0x101};
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kAlertKey, slot), keys[slot - 1]);
    ASSERT_EQ(s.COLUMNS->records(), 4);
    const char* who[] = {"CUS:CUSTOMERNUMBER", "CUS:FIRSTNAME", "CUS:LASTNAME", "CUS:PHONE"};
    for (LONG n = 1; n <= 4; ++n) {
        const veskel::SortColumn& c = s.COLUMNS->row(n);
        EXPECT_EQ(c.COLUMN, n);
        EXPECT_EQ(c.FIELDNO, n + 1);
        EXPECT_EQ(c.COLUMNWHO, who[n - 1]);
        EXPECT_EQ(c.ISASTRING, n == 1 ? 0 : 1);
    }
    EXPECT_EQ(s.COLUMNS->row(3).HEADERTEXT, "Last Name");
}

// The sorter remembers the header texts it wrote. When Init finds one of them in the list, it
// takes the text without the indicator, so a later sort writes [+] and not [-][+].
TEST_F(ListSortTest, IndicatorsNeverStack) {
    s.INITIALSORT = "+3";
    s.ApplyInitialSort();
    // From +3, three plain clicks give -3, +3 and -3, so one [-] must remain.
    for (int i = 0; i < 3; ++i) click(3, kStd);
    EXPECT_EQ(headers(), "Customer Number|First Name|Last Name[-]|Phone");
    s.Init(1, q, 0);
    EXPECT_EQ(s.COLUMNS->row(3).HEADERTEXT, "Last Name") << "read back without our indicator";
    s.INITIALSORT = "+3";
    s.ApplyInitialSort();
    EXPECT_EQ(headers(), "Customer Number|First Name|Last Name[+]|Phone");
    // A header the program changed since is its own text.
    rt::setProperty(w, 1, rt::prop::kColumnHeader, "Surname", 3);
    // "Surname" is not the text the sorter last wrote to this column, so it is taken as it stands.
    s.Init(1, q, 0);
    EXPECT_EQ(s.COLUMNS->row(3).HEADERTEXT, "Surname");
}

TEST_F(ListSortTest, PrependedIndicators) {
    s.PREPENDINDICATORS = 1;
    s.INITIALSORT = "+3-1";
    s.ApplyInitialSort();
    EXPECT_EQ(headers(), "[-2]Customer Number|First Name|[+1]Last Name|Phone");
}

// The selection is found again by the record's content. Row 1 holds one of two identical records,
// which end up in rows 3 and 4; row 3 is taken.
TEST_F(ListSortTest, TheSelectedRecordStaysSelected) {
    add(10, "bob", "Smith");  // the same record again: the first equal row wins
    rt::setProperty(w, 1, rt::prop::kSelected, 1);
    click(1, kCtrl);
    EXPECT_EQ(numbers(), "-1 9 10 10 100");
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 3);
    // With no row selected there is nothing to find again, and the sort must not select one.
    rt::setProperty(w, 1, rt::prop::kSelected, 0);
    click(1, kStd);
    EXPECT_EQ(rt::getPropertyLong(w, 1, rt::prop::kSelected), 0);
}

// LOCKED stops only the clicks: a changed queue is still sorted again by the keys in force. It is
// set after ApplyInitialSort because that call unlocks.
TEST_F(ListSortTest, LockedIgnoresClicksButResortsOnChanges) {
    s.INITIALSORT = "+1";
    s.ApplyInitialSort();
    s.LOCKED = 1;
    click(3, kStd);
    EXPECT_EQ(s.GetSortString(), "+1");
    EXPECT_EQ(numbers(), "-1 9 10 100");
    add(5, "Eve", "Adams");
    run();  // the next event, whatever it is, sees the change
    EXPECT_EQ(numbers(), "-1 5 9 10 100");
    // Without this switch the new record stays where it was appended; sorted, 0 would stand
    // between -1 and 5.
    s.SORTONCHANGES = 0;
    add(0, "Zed", "Zed");
    run();
    EXPECT_EQ(numbers(), "-1 5 9 10 100 0");
}

// The display keeps one growing list of cursor changes, so each check looks only at the entries
// added since its own starting size.
TEST_F(ListSortTest, TheWaitCursorShowsWhileASortRuns) {
    const auto display = display::HeadlessDisplay::instance();
    const rt::LONG me = rt::threadNumber();
    using Changes = std::vector<std::pair<rt::LONG, bool>>;
    auto since = [&](std::size_t from) {
        // One copy, so that both iterators come from the same container.
        const Changes all = display->waitCursors();
        return Changes(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    std::size_t from = display->waitCursors().size();
    click(1, kStd);
    EXPECT_EQ(numbers(), "-1 9 10 100");
    EXPECT_EQ(since(from), (Changes{{me, true}, {me, false}})) << "shown, then restored";
    EXPECT_FALSE(rt::waitCursorShown());

    s.SHOWCURSORONSORT = 0;
    from = display->waitCursors().size();
    click(1, kStd);
    EXPECT_EQ(numbers(), "100 10 9 -1");
    EXPECT_TRUE(since(from).empty()) << "SHOWCURSORONSORT 0 shows none";
}

// A host that wants the list locked from the start must therefore set LOCKED after this call, even
// when it gives no initial sort.
TEST_F(ListSortTest, ApplyInitialSortUnlocksWithoutKeys) {
    s.LOCKED = 1;
    s.ApplyInitialSort();
    EXPECT_EQ(s.LOCKED, 0);
}

TEST_F(ListSortTest, ClicksOnRowsAndOtherKeysAreNotHeaderClicks) {
    // Makes the double-click an alert key too, in a slot well away from the sorter's 1 to 3, so
    // that its event reaches TakeEvent.
    rt::setProperty(w, 1, rt::prop::kAlertKey, rt::kKeyMouseLeft2, 255);
    rt::input::doubleClickRow(w, 1, 2);
    run();
    EXPECT_EQ(s.GetSortString(), "");
    EXPECT_EQ(numbers(), "10 9 -1 100");
}

// Strings compare as unsigned bytes, case-insensitively by ASCII upper case only.
TEST(CompareSortKeysTest, BytesAndCase) {
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        int sign;
    };
    // The fields are padded with blanks, so "a" equals "a  " but sorts after "a" followed by 01h,
    // which is below a blank. E9h and C9h differ by 20h as a and A do, yet are not folded. "[" is
    // 5Bh, between A (41h) and a (61h), so its place depends on whether case counts. The strings
    // longer than eight characters first differ in the ninth or a later byte, if at all.
    const Case cases[] = {
        {"abc", "ABC", false, 0},
        {"abc", "ABC", true, 1},
        {"\xE9", "z", false, 1},
        {"\xE9", "\xC9", false, 1},
        {"a", "a  ", true, 0},
        {"a", "a\x01", true, 1},
        {"[", "a", false, 1},
        {"[", "a", true, -1},
        {"Smith", "smith", false, 0},
        {"", " ", false, 0},
        // past the first eight bytes
        {"Abcdefghij", "ABCDEFGHIJ", false, 0},
        {"Abcdefghijk", "abcdefghijZ", false, -1},
        {"abcdefgh[", "ABCDEFGHa", false, 1},
        {"abcdefgh[", "abcdefgha", true, -1},
    };
    rt::Queue<veskel::SortKey> keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        keys.free();
        // Level 1, column 1, ascending, field 3 (First Name), the options, and a string.
        keys.buffer = {1, 1, 1, 3, c.caseSensitive ? veskel::kSortCaseSensitive : 0, 1};
        keys.add();
        // With no resolved keys given, the compare reads the queue of keys on each call, so the
        // change of DIRECTION below takes effect without setting this again.
        veskel::SortKeysRef = {&keys, veskel::kCustomerFields};
        CustomerRecord x = rt::blankRecord<CustomerRecord>(), y = x;
        x.FIRSTNAME = c.a;
        y.FIRSTNAME = c.b;
        const int r = veskel::CompareSortKeys(&x, &y);
        // Only the sign of a compare has a meaning, so signs are compared and not values.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        keys.row(1).DIRECTION = -1;
        const int back = veskel::CompareSortKeys(&x, &y);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "descending";
        // The same through the keys resolved as SortList hands them.
        for (LONG direction : {1, -1}) {
            // The table starts at index 0, so field 3 is entry 2. The queue still says descending
            // from the step above; an ascending result therefore shows that the direction came
            // from the resolved key. The vector lasts for one pass only, and SortKeysRef must be
            // set again before the next compare.
            const std::vector<veskel::ResolvedSortKey> resolved = {
                {&veskel::kCustomerFields[2], !c.caseSensitive, direction}};
            veskel::SortKeysRef = {&keys, veskel::kCustomerFields, &resolved};
            const int got = veskel::CompareSortKeys(&x, &y);
            EXPECT_EQ((got > 0) - (got < 0), c.sign * direction) << "resolved, " << direction;
        }
    }
    // The reference belongs to the thread and outlives the test, while the keys it points to do
    // not.
    veskel::SortKeysRef = {};
}

// The resolved keys, which compare eight bytes at a time, order every pair of
// names as the byte-by-byte rule does: letters next to the case bit's neighbours,
// bytes above 7Fh, differences in every position and in the last bytes.
TEST(CompareSortKeysTest, ResolvedKeysCompareAsByteByByte) {
    // The characters just outside the letter ranges are the ones a wrong range check would fold.
    // E1h, C1h, FAh and DAh are a, A, z and Z with the top bit set and must be left alone.
    const unsigned char alphabet[] = {'a',  'z',  'A',  'Z',  '`',  '{',  '@',  '[', ' ', 0x00,
                                      0x7F, 0x80, 0xE1, 0xC1, 0xFA, 0xDA, 0xFF, '1', 'm', 'M'};
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 rng(5);
    auto pick = [&] { return static_cast<char>(alphabet[rng() % std::size(alphabet)]); };
    rt::Queue<veskel::SortKey> keys;
    keys.buffer = {1, 1, 1, 3, 0, 1};
    keys.add();
    int mismatches = 0;
    for (int round = 0; round < 20000 && mismatches < 5; ++round) {
        CustomerRecord x = rt::blankRecord<CustomerRecord>(), y = x;
        // From 0 to 20 equal leading bytes. Purely random names would nearly always differ in the
        // first bytes and leave the later ones untested; 20 makes the names equal throughout.
        const std::size_t same = rng() % 21;  // a shared prefix, then anything
        for (std::size_t i = 0; i < 20; ++i) {
            x.FIRSTNAME.data[i] = pick();
            y.FIRSTNAME.data[i] = i < same ? x.FIRSTNAME.data[i] : pick();
        }
        for (bool caseSensitive : {false, true}) {
            // The queue's key serves the byte-by-byte compare; the resolved key below carries its
            // own case flag, so both have to be changed together.
            keys.row(1).SORTOPTIONS = caseSensitive ? veskel::kSortCaseSensitive : 0;
            veskel::SortKeysRef = {&keys, veskel::kCustomerFields};
            const int byte = veskel::CompareSortKeys(&x, &y);
            const std::vector<veskel::ResolvedSortKey> resolved = {
                {&veskel::kCustomerFields[2], !caseSensitive, 1}};
            veskel::SortKeysRef = {&keys, veskel::kCustomerFields, &resolved};
            const int fast = veskel::CompareSortKeys(&x, &y);
            if ((byte > 0) - (byte < 0) != (fast > 0) - (fast < 0)) {
                ++mismatches;
                ADD_FAILURE() << "round " << round << (caseSensitive ? " case-sensitive" : "")
                              << ": byte by byte " << byte << ", resolved " << fast;
            }
        }
    }
    veskel::SortKeysRef = {};
}

// Each thread compares by its own keys while both sort at once.
TEST(CompareSortKeysTest, KeysArePerThread) {
    // Runs on its own thread and sorts many times, so that the two sorts overlap. If they shared
    // one set of keys, one of them would come out in the other's direction.
    auto sortMany = [](LONG direction, bool& ok) {
        rt::Queue<veskel::SortKey> keys;
        keys.buffer = {1, 1, direction, 2, 0, 0};
        keys.add();
        rt::Queue<CustomerRecord> rows;
        for (int round = 0; round < 200; ++round) {
            rows.free();
            for (LONG n = 0; n < 50; ++n) {
                rows.buffer = rt::blankRecord<CustomerRecord>();
                // 37 and 50 have no common factor, so the numbers 0 to 49 each occur once, out of
                // order: 0, 37, 24, 11 and so on.
                rows.buffer.CUSTOMERNUMBER = (n * 37) % 50;
                rows.add();
            }
            // Must be set on the thread that sorts; a value set by the thread that starts it would
            // not be seen here.
            veskel::SortKeysRef = {&keys, veskel::kCustomerFields};
            rows.sort(veskel::CompareSortKeys);
            // A positive product means two neighbours stand the wrong way round: descending, 3
            // before 5 gives -2 times -1, which is 2. The loop stops one short because it looks at
            // row n + 1.
            for (LONG n = 1; n < rows.records(); ++n)
                if ((rows.row(n).CUSTOMERNUMBER - rows.row(n + 1).CUSTOMERNUMBER) * direction > 0)
                    ok = false;
        }
    };
    // Each thread writes only its own flag, and both are read after the joins, so they need no
    // lock.
    bool up = true, down = true;
    std::thread a(sortMany, 1, std::ref(up));
    std::thread b(sortMany, -1, std::ref(down));
    a.join();
    b.join();
    EXPECT_TRUE(up);
    EXPECT_TRUE(down);
}

}  // namespace

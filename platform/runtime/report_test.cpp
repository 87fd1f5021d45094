// Report structures and the report engine: numbering, opening errors, bindings,
// bands laid out into pages (positions, sizes, fonts, alignment, page breaks, the
// fixed bands of every page), field texts under pictures, the life of a job, and
// layoutReport against printBand.
#include "platform/runtime/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/resources.h"

namespace {

using rt::Align;
using rt::kDefault;
using rt::LONG;
using rt::PageItem;
using rt::ReportBuilder;

// The layout rules, computed here in floating point rather than as the engine does.
LONG lineOf(int points) {
    // points * 1000 / 72 turns points into thousandths of an inch, and a line is 1.2 times that.
    // 10 points give 138.89 * 1.2 = 166.67, rounded to 167; 8 points give 133. The 72.0 keeps the
    // division from dropping its fraction before the rounding.
    return static_cast<LONG>(std::lround(points * 1000 / 72.0 * 1.2));
}
LONG digitsOf(int digits, int points) {
    // A digit counts as 0.556 of the font size. 14 digits at 10 points give 14 * 0.556 * 138.89 =
    // 1081.1, rounded to 1081, which is the width expected of an "n14" field that declares none.
    return static_cast<LONG>(std::lround(digits * 0.556 * points * 1000 / 72.0));
}

// people() and the expected positions share these values, so moving the body moves both together.
constexpr LONG kBodyX = 1000, kBodyY = 2000, kBodyHeight = 7000;
const LONG kLine = lineOf(10);
// The detail band of people() declares no height, so it is fitted to its contents: 42 above the
// fields, one line, and the same 42 below. That is 42 + 167 + 42 = 251, so a body of 7000 holds 27
// rows (6777), as 28 would need 7028.
const LONG kBand = 42 + kLine + 42;

// The sample report of most tests here. Each at() belongs to the call just before it, so the first
// one, ahead of any band, sets the body. The ID and first name fields declare no width and take it
// from their pictures. The last name has its own 2281 and ends at 1260 + 2281 = 3541, short of the
// next field at 3615.
rt::ReportDef people(std::string label = "P11$REPORT") {
    return ReportBuilder(std::move(label))
        .at(kBodyX, kBodyY, 6500, kBodyHeight)
        .font("Arial", 10)
        .header("?HEADER")
        .at(1000, 1000, 6500, 1000)
        .string("?STRING1", "Report From Passed Queue")
        .at(2396, 312)
        .detail("?DETAIL")
        .at(0, 0)
        .field("?PPEOPLEQUEUE:ID", "n14")
        .at(42, 42)
        .field("?PPEOPLEQUEUE:LASTNAME", "s30")
        .at(1260, 42, 2281)
        .field("?PPEOPLEQUEUE:FIRSTNAME", "s20")
        .at(3615, 42)
        .footer("?FOOTER")
        .at(1000, 9000, 6500, 1000)
        .form("?FORM")
        .at(1000, 1000, 6500, 9000)
        .build();
}
// These follow from the declaration order in people(): the header is 1 and its string 2, so the
// detail band is 3 and its fields 4 to 6. A band or control inserted before them there shifts
// these numbers.
constexpr int kDetail = 3, kId = 4, kLast = 5, kFirst = 6;

// The variables behind one printed row. The first name can hold 30 characters although its picture
// is "s20"; the expected width of that field follows the picture, not the variable.
struct Person {
    LONG id = 0;
    rt::FixedString<30> last;
    rt::FixedString<30> first;
};

// By label in any case and by number, as programs bind.
rt::Bindings bind(Person& p) {
    // The bindings refer to the members of p and do not copy their values: the tests change p
    // between bands and expect the new values in print. So p has to outlive the report that uses
    // them.
    return rt::Bindings()
        .use("?PPEOPLEQUEUE:ID", p.id)
        .use("?ppeopleQueue:LastName", p.last)
        .use(kFirst, p.first);
}

// The id is a multiple of the row number, so a field that printed the row counter by mistake would
// be noticed: row 100 has id 700.
void setRow(Person& p, LONG n) {
    p.id = n * 7;
    p.last = "Last" + std::to_string(n);
    p.first = "First" + std::to_string(n);
}

std::shared_ptr<const rt::ReportDef> shared(rt::ReportDef d) {
    return std::make_shared<const rt::ReportDef>(std::move(d));
}

// The result points into page.items, so the page must stay alive while it is used. The order is
// that of the page.
std::vector<const PageItem*> itemsOf(const rt::Page& page, int control) {
    std::vector<const PageItem*> out;
    for (const PageItem& i : page.items)
        if (i.control == control) out.push_back(&i);
    return out;
}

// Opens, prints `band` once per prepared row and ends; the report is closed again.
std::shared_ptr<const rt::ReportPages> printAll(std::shared_ptr<const rt::ReportDef> def,
                                                const rt::Bindings& b, int band, LONG rows,
                                                const std::function<void(LONG)>& prepare) {
    const rt::ReportHandle r = rt::openReport(std::move(def), b);
    for (LONG n = 1; n <= rows; ++n) {
        prepare(n);
        // EXPECT and not ASSERT, because the fatal GoogleTest assertions need a function returning
        // void, and this one returns the pages. A refused band is reported with its row number and
        // the loop goes on.
        EXPECT_TRUE(rt::printBand(r, band)) << n;
    }
    // The pages must be taken before the report is closed, since ending a closed report gives
    // null. The shared pointer keeps them alive after the close.
    auto pages = rt::endReport(r);
    rt::closeReport(r);
    return pages;
}

// Checks the whole table of numbers, kinds, labels and owning bands against people(), looking each
// entry up both by number and by label. Bands and controls share one sequence, so the string
// inside the header is 2 and the next band is 3.
TEST(ReportDefTest, BandsAndControlsCountFromOneInDeclarationOrder) {
    const rt::ReportDef d = people();
    ASSERT_EQ(d.controls.size(), 8u);
    struct C {
        int number;
        rt::ReportKind kind;
        const char* label;
        int band;
    };
    const C cases[] = {{1, rt::ReportKind::Header, "?HEADER", 0},
                       {2, rt::ReportKind::String, "?STRING1", 1},
                       {3, rt::ReportKind::Detail, "?DETAIL", 0},
                       {4, rt::ReportKind::Field, "?PPEOPLEQUEUE:ID", 3},
                       {5, rt::ReportKind::Field, "?PPEOPLEQUEUE:LASTNAME", 3},
                       {6, rt::ReportKind::Field, "?PPEOPLEQUEUE:FIRSTNAME", 3},
                       {7, rt::ReportKind::Footer, "?FOOTER", 0},
                       {8, rt::ReportKind::Form, "?FORM", 0}};
    for (const C& c : cases) {
        const rt::ReportControlDef* k = d.control(c.number);
        // Fatal, since the checks below dereference the pointer.
        ASSERT_TRUE(k) << c.number;
        EXPECT_EQ(k->kind, c.kind) << c.number;
        EXPECT_EQ(k->label, c.label) << c.number;
        EXPECT_EQ(k->band, c.band) << c.number;
        EXPECT_EQ(d.numberOf(c.label), c.number) << c.label;
    }
    EXPECT_EQ(d.numberOf("?ppeoplequeue:firstname"), 6);
    EXPECT_EQ(d.numberOf("?NONE"), 0);
    EXPECT_EQ(d.numberOf(""), 0);
    // Numbers just outside the valid range of 1 to 8 give null.
    EXPECT_FALSE(d.control(0));
    EXPECT_FALSE(d.control(9));
    EXPECT_EQ(d.body, (rt::Rect{1000, 2000, 6500, 7000}));
    EXPECT_EQ(d.font, (rt::FontDef{"Arial", 10}));
    // at() was called with x and y alone, so width and height stay kDefault in the structure; they
    // are resolved only when the report is laid out.
    EXPECT_EQ(d.control(2)->at, (rt::Rect{2396, 312, kDefault, kDefault}));

    const auto detail = d.controlsOf(kDetail);
    ASSERT_EQ(detail.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(detail[static_cast<std::size_t>(i)]->number, kId + i);
    // The footer is a band without controls. Bands carry 0 as their own band, yet asking for band
    // 0 must not list them.
    EXPECT_TRUE(d.controlsOf(7).empty());
    EXPECT_TRUE(d.controlsOf(0).empty());
}

// The cases fall into four groups: a control before any band, a second header, footer or form,
// align() on the report, a band or a box, and font() on a line. In the footer case a detail band
// lies between the two footers, so the check has to look further back than the last band.
TEST(ReportDefTest, DeclarationsThatDoNotFitAreRefused) {
    const std::function<void()> cases[] = {
        [] { ReportBuilder("R").string("?S", "s"); },
        [] { ReportBuilder("R").field("?F", "n5"); },
        [] { ReportBuilder("R").line(); },
        [] { ReportBuilder("R").header().header(); },
        [] { ReportBuilder("R").footer().detail().footer(); },
        [] { ReportBuilder("R").form().form(); },
        [] { ReportBuilder("R").align(Align::Right); },
        [] { ReportBuilder("R").detail().align(Align::Right); },
        [] { ReportBuilder("R").detail().box().align(Align::Right); },
        [] { ReportBuilder("R").detail().line().font("Arial", 10); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_THROW(cases[i](), std::logic_error) << "case " << i;
    // Several detail bands are fine, and a malformed picture is kept for opening.
    const rt::ReportDef d = ReportBuilder("R").detail("?A").detail("?B").field("?F", "x9").build();
    // ?A is 1, ?B is 2 and ?F is 3, so the field belongs to the second detail band, the one
    // declared last before it.
    EXPECT_EQ(d.control(3)->band, 2);
    EXPECT_FALSE(d.control(3)->picture);
    EXPECT_NE(d.control(3)->error.find("x9"), std::string::npos);
}

// Prints 100 rows and checks each item of each page. With 27 rows to a page that makes four pages,
// three full ones and a last one of 19 rows.
TEST(ReportTest, EveryRowPrintsOnceInOrderWithTheHeaderOnEveryPage) {
    const LONG rows = 100;
    // Integer division leaves out the part of a row that would not fit: 7000 / 251 = 27.
    const LONG perPage = kBodyHeight / kBand;
    Person p;
    const rt::ReportHandle r = rt::openReport(shared(people()), bind(p));
    EXPECT_EQ(rt::pagesPrinted(r), 0);
    for (LONG n = 1; n <= rows; ++n) {
        setRow(p, n);
        ASSERT_TRUE(rt::printBand(r, kDetail));
        // The page being filled counts as printed. Row 27 gives 26 / 27 + 1 = 1 and row 28 gives
        // 27 / 27 + 1 = 2, so the number grows with the first row of a page and not with the last.
        EXPECT_EQ(rt::pagesPrinted(r), (n - 1) / perPage + 1) << n;
    }
    const auto pages = rt::endReport(r);
    rt::closeReport(r);

    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->title, "P11$REPORT");
    EXPECT_EQ(pages->width, 8500);
    EXPECT_EQ(pages->height, 11000);
    ASSERT_EQ(pages->fonts, std::vector<rt::FontDef>{(rt::FontDef{"Arial", 10})});
    // Rounds up, so that a partly filled last page counts: (100 + 26) / 27 = 4.
    ASSERT_EQ(static_cast<LONG>(pages->pages.size()), (rows + perPage - 1) / perPage);

    // Runs on across the pages, so a row lost or repeated at a page break shows up as a wrong text
    // in every row after it.
    LONG n = 0;
    for (const rt::Page& page : pages->pages) {
        ASSERT_FALSE(page.items.empty());
        const PageItem& head = page.items.front();
        EXPECT_EQ(head.kind, PageItem::Kind::Text);
        EXPECT_EQ(head.control, 2);
        EXPECT_EQ(head.text, "Report From Passed Queue");
        // The string's position is the header band's corner on the page plus its own offset: 3396
        // across and 1312 down. It has no picture to take a width from, so the width stays
        // kDefault, while the height becomes one line.
        EXPECT_EQ(head.at, (rt::Rect{1000 + 2396, 1000 + 312, kDefault, kLine}));
        // The header's string is one item and each row adds three. The footer and form of people()
        // hold no controls and add nothing, so the rest must divide by 3.
        ASSERT_EQ((page.items.size() - 1) % 3, 0u);
        const LONG onPage = static_cast<LONG>(page.items.size() - 1) / 3;
        EXPECT_LE(onPage, perPage);
        for (LONG k = 0; k < onPage; ++k) {
            ++n;
            // k restarts on each page, so the rows stack from the body's top again. The second row
            // of a page lies at 2000 + 251 + 42 = 2293.
            const LONG y = kBodyY + k * kBand + 42;
            const PageItem* row = &page.items[1 + static_cast<std::size_t>(k) * 3];
            // In the order of PageItem's members: kind, position, text, index into the job's
            // fonts, alignment and control number. The index is 0 because the job has a single
            // font.
            const PageItem expected[] = {
                {PageItem::Kind::Text,
                 {kBodyX + 42, y, digitsOf(14, 10), kLine},
                 std::to_string(n * 7),
                 0,
                 Align::Right,
                 kId},
                {PageItem::Kind::Text,
                 {kBodyX + 1260, y, 2281, kLine},
                 "Last" + std::to_string(n),
                 0,
                 Align::Left,
                 kLast},
                {PageItem::Kind::Text,
                 {kBodyX + 3615, y, digitsOf(20, 10), kLine},
                 "First" + std::to_string(n),
                 0,
                 Align::Left,
                 kFirst},
            };
            for (int i = 0; i < 3; ++i) EXPECT_EQ(row[i], expected[i]) << "row " << n;
        }
    }
    // Catches rows missing at the end, which the loop above would not notice by itself.
    EXPECT_EQ(n, rows);
}

// One field of picture `picture` at 0,0 of a detail band, bound to a LONG or a text.
struct FieldCase {
    const char* picture;
    bool text;  // bound to a FixedString<30> holding `s`, else to a LONG holding `n`
    LONG n;
    const char* s;
    const char* shown;
    Align align;
    int digits;  // the width in digit widths; 0: drawn whole
};

// Each case prints a single field once and checks its text, alignment and width. The table covers
// both ends of LONG, numbers too wide for their picture shown as "#" marks, a zero shown as blank,
// and text cut to its picture. Near its end a LONG stands under a text picture and texts under
// numeric ones: the alignment follows the picture, not the type of the variable.
TEST(ReportTest, FieldsShowTheirVariablesUnderTheirPictures) {
    // A time counted in hundredths of a second, 360000 to the hour and 6000 to the minute, with 1
    // added: 3270701, expected in print as 9:05:07.
    const LONG nineOhFive = 9 * 360000 + 5 * 6000 + 7 * 100 + 1;
    const FieldCase cases[] = {
        {"n14", false, rt::LONG_MAXVAL, "", "2147483647", Align::Right, 14},
        {"n14", false, rt::LONG_MINVAL, "", "-2147483648", Align::Right, 14},
        {"n-14", false, -5, "", "-5", Align::Right, 14},
        {"n14", false, 0, "", "0", Align::Right, 14},
        {"n3", false, 12345, "", "###", Align::Right, 3},
        {"n6.2", false, 5, "", "5.00", Align::Right, 6},
        {"n-6b", false, 0, "", "", Align::Right, 6},
        {"n", false, 123456, "", "123456", Align::Right, 0},
        {"d17", false, 72687, "", "2000-01-01", Align::Right, 10},
        {"t4", false, nineOhFive, "", "9:05:07", Align::Right, 8},
        {"s20", true, 0, "   Total Other Gender", "   Total Other Gende", Align::Left, 20},
        {"s30", true, 0, "Smith", "Smith", Align::Left, 30},
        {"s3", true, 0, "ab d", "ab", Align::Left, 3},
        {"s5", false, 42, "", "42", Align::Left, 5},
        {"n5", true, 0, " 17 ", "17", Align::Right, 5},
        {"n2", true, 0, "abc", "##", Align::Right, 2},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.shown);
        auto def = shared(ReportBuilder("R")
                              .font("Arial", 10)
                              .detail("?D")
                              .field("?F", c.picture)
                              .at(0, 0)
                              .build());
        // The copy is needed because c is const and the report binds to a variable. Both variables
        // are declared before the bindings that refer to them.
        LONG n = c.n;
        rt::FixedString<30> s(c.s);
        rt::Bindings b;
        if (c.text) {
            b.use("?F", s);
        } else {
            b.use("?F", n);
        }
        const auto pages = printAll(def, b, 1, 1, [](LONG) {});
        ASSERT_EQ(pages->pages.size(), 1u);
        ASSERT_EQ(pages->pages[0].items.size(), 1u);
        const PageItem& i = pages->pages[0].items[0];
        EXPECT_EQ(i.text, c.shown);
        EXPECT_EQ(i.align, c.align);
        // Zero stands for a picture that gives no width, such as "n" without a size, and the item
        // then keeps kDefault.
        EXPECT_EQ(i.at.width, c.digits ? digitsOf(c.digits, 10) : kDefault);
        EXPECT_EQ(i.at.height, kLine);
    }
}

// Binds the ID alone. The two name fields must still produce an item each, with an empty text,
// rather than vanish from the page or fail the opening, and the values held in p must not reach
// them.
TEST(ReportTest, AFieldLeftUnboundPrintsBlank) {
    Person p;
    setRow(p, 1);
    const auto pages =
        printAll(shared(people()), rt::Bindings().use(kId, p.id), kDetail, 1, [](LONG) {});
    ASSERT_EQ(pages->pages.size(), 1u);
    const rt::Page& page = pages->pages[0];
    ASSERT_EQ(itemsOf(page, kId).size(), 1u);
    EXPECT_EQ(itemsOf(page, kId)[0]->text, "7");
    for (int c : {kLast, kFirst}) {
        ASSERT_EQ(itemsOf(page, c).size(), 1u) << c;
        EXPECT_EQ(itemsOf(page, c)[0]->text, "") << c;
    }
}

// Control characters, an embedded NUL and UTF-8 sequences have to come through unchanged, both
// from a fixed string and from a bound variable.
TEST(ReportTest, TextsKeepTheirBytes) {
    // The explicit length is needed because a string built from the literal alone would end at the
    // NUL. The 11 bytes are three letters, four control bytes, a space and three letters.
    const std::string control("ctl\x01\x1b\0\x7f end", 11);
    const std::string withNul("Ab\0cd", 5);
    const std::string utf8 = "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m";
    auto def = shared(ReportBuilder("R")
                          .detail("?D")
                          .string("?S", control)
                          .field("?F", "s30")
                          .at(0, 200)
                          .build());
    rt::FixedString<30> v;
    // v changes between the two rows, so the text of row 1 must have been taken when its band was
    // printed; read at the end of the job, both rows would show the second value.
    const auto pages = printAll(def, rt::Bindings().use("?F", v), 1, 2,
                                [&](LONG n) { v = n == 1 ? withNul : utf8; });
    ASSERT_EQ(pages->pages.size(), 1u);
    const auto& items = pages->pages[0].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, control);
    EXPECT_EQ(items[1].text, withNul);
    EXPECT_EQ(items[2].text, control);
    EXPECT_EQ(items[3].text, utf8);
}

// Five controls use three different fonts. Two ask for the same Courier New at 12 points and must
// share one entry, while two name none and take the report's Arial. No field is bound, as
// position, size and alignment do not depend on a value.
TEST(ReportTest, FontsAreCollectedOnceAndSizeTheirTexts) {
    auto def = shared(ReportBuilder("R")
                          .font("Arial", 10)
                          .detail("?D")
                          .string("?A", "a")
                          .font("Courier New", 12)
                          .string("?B", "b")
                          .at(0, 300)
                          .font("Courier New", 12)
                          .field("?C", "s5")
                          .at(0, 600)
                          .font("", 14)
                          .string("?D", "d")
                          .at(0, 900)
                          .align(Align::Right)
                          .field("?E", "n5")
                          .at(0, 1200)
                          .align(Align::Center)
                          .build());
    const auto pages = printAll(def, {}, 1, 1, [](LONG) {});
    ASSERT_EQ(pages->fonts.size(), 3u);
    ASSERT_EQ(pages->pages.size(), 1u);
    struct Want {
        rt::FontDef font;
        LONG width, height;
        Align align;
    };
    // The font with an empty name and 14 points is kept as it was declared: the report's font
    // steps in only where both are left out. Its "s5" field is 5 * 0.556 * 194.44 = 540.6 wide,
    // rounded to 541, against 386 for the "n5" field at 10 points.
    const Want want[] = {{{"Courier New", 12}, kDefault, lineOf(12), Align::Left},
                         {{"Courier New", 12}, kDefault, lineOf(12), Align::Left},
                         {{"", 14}, digitsOf(5, 14), lineOf(14), Align::Left},
                         {{"Arial", 10}, kDefault, lineOf(10), Align::Right},
                         {{"Arial", 10}, digitsOf(5, 10), lineOf(10), Align::Center}};
    const auto& items = pages->pages[0].items;
    ASSERT_EQ(items.size(), std::size(want));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Checked first and fatally, because the index is used on the fonts in the next line.
        ASSERT_LT(static_cast<std::size_t>(items[i].font), pages->fonts.size()) << i;
        EXPECT_EQ(pages->fonts[static_cast<std::size_t>(items[i].font)], want[i].font) << i;
        EXPECT_EQ(items[i].at.width, want[i].width) << i;
        EXPECT_EQ(items[i].at.height, want[i].height) << i;
        EXPECT_EQ(items[i].align, want[i].align) << i;
    }

    // A report naming no font uses the display's default size, 8 points.
    auto plain = shared(ReportBuilder("R").detail().string("?S", "s").build());
    const auto p2 = printAll(plain, {}, 1, 1, [](LONG) {});
    EXPECT_EQ(p2->fonts, std::vector<rt::FontDef>{rt::FontDef{}});
    EXPECT_EQ(p2->pages.at(0).items.at(0).at.height, lineOf(8));
}

TEST(ReportTest, DetailBandsStackByTheirHeights) {
    // ?A fits its contents: from the string's top 30 to the line's bottom 350, plus 30
    // below. ?B has its own height 400 and sits 50 below the band before it.
    auto def = shared(ReportBuilder("R")
                          .at(500, 1000, 6000, 9000)
                          .font("Arial", 10)
                          .detail("?A")
                          .string("?S", "a")
                          .at(0, 30)
                          .line("?L")
                          .at(0, 300, 100, 50)
                          .detail("?B")
                          .at(100, 50, kDefault, 400)
                          .string("?T", "b")
                          .at(10, 0)
                          .box("?X")
                          .at(20, 20)
                          .build());
    const rt::ReportHandle r = rt::openReport(def);
    // Band 4 is ?B, since ?A and its two controls take 1 to 3. ?A is 350 + 30 = 380 high, so ?B
    // starts at 1000 + 380 + 50 = 1430 and ends at 1830. The second ?A starts there, which puts
    // its string at 1860 and its line at 2130.
    for (int band : {1, 4, 1}) ASSERT_TRUE(rt::printBand(r, band));
    const auto pages = rt::endReport(r);
    rt::closeReport(r);
    ASSERT_EQ(pages->pages.size(), 1u);
    const auto& items = pages->pages[0].items;
    const rt::Rect at[] = {{500, 1030, kDefault, kLine}, {500, 1300, 100, 50},
                           {610, 1430, kDefault, kLine}, {620, 1450, 0, 0},
                           {500, 1860, kDefault, kLine}, {500, 2130, 100, 50}};
    const PageItem::Kind kinds[] = {PageItem::Kind::Text, PageItem::Kind::Line,
                                    PageItem::Kind::Text, PageItem::Kind::Box,
                                    PageItem::Kind::Text, PageItem::Kind::Line};
    ASSERT_EQ(items.size(), std::size(at));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].at, at[i]) << i;
        EXPECT_EQ(items[i].kind, kinds[i]) << i;
    }
}

// Two short bands fill 400 of the 500 and a third would reach 600, so it moves to a new page. The
// tall band fits on no page, and must neither loop for ever looking for room nor leave a blank
// page before or after itself.
TEST(ReportTest, ABandThatDoesNotFitStartsAPageAndATallOneGoesAlone) {
    // Body 500 high; ?S takes 200, ?T 800, more than the body.
    auto def = shared(ReportBuilder("R")
                          .at(0, 1000, 6000, 500)
                          .detail("?S")
                          .at(0, 0, kDefault, 200)
                          .string("?s", "s")
                          .detail("?T")
                          .at(0, 0, kDefault, 800)
                          .string("?t", "t")
                          .build());
    // Each band holds one string, which takes the number in between, so the second band is 3.
    constexpr int kShort = 1, kTall = 3;
    struct Case {
        std::vector<int> bands;
        std::vector<std::string> pages;  // the bands' texts on each page
    };
    const Case cases[] = {
        {{kShort, kShort, kShort}, {"ss", "s"}},
        {{kTall}, {"t"}},
        {{kTall, kTall, kTall}, {"t", "t", "t"}},
        {{kShort, kShort, kTall, kShort, kShort}, {"ss", "t", "ss"}},
        {{kTall, kShort}, {"t", "s"}},
    };
    for (const Case& c : cases) {
        const rt::ReportHandle r = rt::openReport(def);
        for (int band : c.bands) ASSERT_TRUE(rt::printBand(r, band));
        // Asked before the job ends, so the page still open has to be in the count.
        EXPECT_EQ(rt::pagesPrinted(r), static_cast<LONG>(c.pages.size()));
        const auto pages = rt::endReport(r);
        rt::closeReport(r);
        std::vector<std::string> got;
        for (const rt::Page& page : pages->pages) {
            // Joining the texts shows in one string which bands landed on the page: "ss" means two
            // short ones.
            std::string texts;
            for (const PageItem& i : page.items) texts += i.text;
            got.push_back(texts);
            // Fatal here, because front() on a page without items would be undefined.
            ASSERT_FALSE(page.items.empty());
            EXPECT_EQ(page.items.front().at.y, 1000);  // each page starts at the body's top
        }
        EXPECT_EQ(got, c.pages) << "bands: " << c.bands.size();
    }
}

// The bands are declared footer first and form last, to show that the order on the page does not
// depend on the declarations: form, header, detail rows, then footer.
TEST(ReportTest, FormHeaderAndFooterOnEveryPageReadWhenThePageStartsAndEnds) {
    // Two rows to a page; the header and footer show `v`, set to the row number
    // before each band.
    auto def = shared(ReportBuilder("R")
                          .at(1000, 2000, 6500, 2 * kBand)
                          .font("Arial", 10)
                          .footer("?FOOTER")
                          .at(1000, 9000)
                          .field("?FROW", "n5")
                          .header("?HEADER")
                          .at(1000, 1000)
                          .field("?HROW", "n5")
                          .detail("?DETAIL")
                          .field("?ROW", "n5")
                          .at(42, 42)
                          .form("?FORM")
                          .at(1000, 1000)
                          .box("?BOX")
                          .at(0, 0, 6500, 9000)
                          .line("?LINE")
                          .at(10, 20)
                          .build());
    // One variable feeds all three fields, so each printed text tells when its band was read.
    LONG v = 0;
    const rt::Bindings b = rt::Bindings().use("?FROW", v).use("?HROW", v).use("?ROW", v);
    // Band 5 is ?DETAIL. When row 3 is printed, v is already 3; that row does not fit, so page 1
    // closes with 3 in its footer although its last row is 2, and page 2 opens with 3 in its
    // header. The last page has one row, and 5 in header, row and footer alike.
    const auto pages = printAll(def, b, 5, 5, [&](LONG n) { v = n; });
    // Page 1 ends when row 3 starts page 2; the last page ends with the job.
    const std::vector<std::vector<std::string>> want = {
        {"", "", "1", "1", "2", "3"}, {"", "", "3", "3", "4", "5"}, {"", "", "5", "5", "5"}};
    ASSERT_EQ(pages->pages.size(), want.size());
    for (std::size_t p = 0; p < want.size(); ++p) {
        const auto& items = pages->pages[p].items;
        std::vector<std::string> texts;
        // The box and the line of the form have no text, which gives the two empty strings at the
        // start of each page.
        for (const PageItem& i : items) texts.push_back(i.text);
        EXPECT_EQ(texts, want[p]) << "page " << p + 1;
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items[0].kind, PageItem::Kind::Box);
        EXPECT_EQ(items[0].at, (rt::Rect{1000, 1000, 6500, 9000}));
        EXPECT_EQ(items[1].kind, PageItem::Kind::Line);
        EXPECT_EQ(items[1].at, (rt::Rect{1010, 1020, 0, 0}));
        EXPECT_EQ(items[2].control, 4);  // ?HROW
        EXPECT_EQ(items[2].at.y, 1000);
        EXPECT_EQ(items.back().control, 2);  // ?FROW
        EXPECT_EQ(items.back().at.y, 9000);
    }
}

// One handle goes through several jobs: an empty one, a cancelled one and two that print. Each
// must start without anything left over from the job before it, and closing ends them all.
TEST(ReportTest, AJobEndsEmptyIsCancelledOrStartsAgainAtPageOne) {
    Person p;
    const rt::ReportHandle r = rt::openReport(shared(people()), bind(p));
    const LONG perPage = kBodyHeight / kBand;
    // A failed ASSERT inside this lambda leaves the lambda alone; the test itself goes on after
    // it.
    auto printRows = [&](LONG from, LONG count) {
        for (LONG n = from; n < from + count; ++n) {
            setRow(p, n);
            ASSERT_TRUE(rt::printBand(r, kDetail));
        }
    };

    // Nothing printed: no pages, but the job still says what it is.
    auto empty = rt::endReport(r);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pages.empty());
    EXPECT_EQ(empty->title, "P11$REPORT");
    EXPECT_FALSE(empty->fonts.empty());

    // One row more than a page holds, so the job that is cancelled has both a finished page and an
    // open one to discard.
    printRows(1, perPage + 1);
    EXPECT_EQ(rt::pagesPrinted(r), 2);
    rt::cancelReport(r);
    EXPECT_EQ(rt::pagesPrinted(r), 0);
    // Ending right after the cancel gives an empty job, not the pages that were dropped.
    EXPECT_TRUE(rt::endReport(r)->pages.empty());

    printRows(100, perPage + 1);
    const auto first = rt::endReport(r);
    ASSERT_EQ(first->pages.size(), 2u);
    // Row 100 has id 700. An id of 7 here would mean that rows of the cancelled job had survived.
    EXPECT_EQ(itemsOf(first->pages[0], kId).front()->text, "700");
    EXPECT_EQ(rt::pagesPrinted(r), 0);

    printRows(200, 1);
    EXPECT_EQ(rt::pagesPrinted(r), 1);
    const auto second = rt::endReport(r);
    ASSERT_EQ(second->pages.size(), 1u);
    ASSERT_EQ(itemsOf(second->pages[0], kId).size(), 1u);
    EXPECT_EQ(itemsOf(second->pages[0], kId).front()->text, "1400");
    // The first row of the new job is back at the top of the body, at 2000 + 42, not below the
    // last row of the job before.
    EXPECT_EQ(itemsOf(second->pages[0], kId).front()->at.y, kBodyY + 42);
    EXPECT_EQ(first->pages.size(), 2u);  // a job handed out stays as it was

    rt::closeReport(r);
    EXPECT_FALSE(rt::isReportOpen(r));
    // After the close the handle gives a null pointer, unlike an open report with nothing printed,
    // which gives a job without pages.
    EXPECT_FALSE(rt::endReport(r));
    rt::closeReport(r);  // nothing
}

TEST(ReportTest, PrintBandRefusesWhatIsNotAnOpenReportsDetailBand) {
    Person p;
    auto def = shared(people());
    const rt::ReportHandle r = rt::openReport(def, bind(p));
    EXPECT_TRUE(rt::isReportOpen(r));
    EXPECT_EQ(rt::reportDef(r), def);
    // Covers numbers below the range, the header, string, field, footer and form of people(), and
    // numbers past its last entry, 8. Each is refused by returning false, and none may start a
    // page.
    for (int band : {0, -1, 1, 2, kId, 7, 8, 9, 1000}) EXPECT_FALSE(rt::printBand(r, band)) << band;
    EXPECT_EQ(rt::pagesPrinted(r), 0);
    rt::closeReport(r);
    // A closed handle, zero and a negative one must all behave alike: the queries answer false,
    // null or 0, and cancelReport does nothing that would stop the test.
    for (rt::ReportHandle h : {r, rt::ReportHandle{0}, rt::ReportHandle{-3}}) {
        EXPECT_FALSE(rt::printBand(h, kDetail)) << h;
        EXPECT_FALSE(rt::isReportOpen(h)) << h;
        EXPECT_FALSE(rt::reportDef(h)) << h;
        EXPECT_EQ(rt::pagesPrinted(h), 0) << h;
        rt::cancelReport(h);
    }
}

// GoogleTest builds a new fixture object for each test, so the resource is registered anew before
// each body runs and stays registered until the body has ended.
class ReportResourceTest : public ::testing::Test {
protected:
    rt::ResourceRegistration rsc{"P11_RSC", {}, {people()}};
};

// Each case must throw rt::ReportError with a message that contains the listed names. The message
// is searched for them and not compared as a whole, so its wording can change as long as a reader
// can still tell which report and control are meant.
TEST_F(ReportResourceTest, OpeningErrorsNameTheReportAndTheLabel) {
    Person p;
    rt::Queue<Person> q;
    struct Case {
        const char* what;
        std::function<void()> open;
        std::vector<const char*> named;
    };
    const Case cases[] = {
        {"unknown label", [] { rt::openReport("P11_RSC", "P99$REPORT"); }, {"P99$REPORT"}},
        {"unknown resource",
         [] { rt::openReport("NO_RSC", "P11$REPORT"); },
         {"P11$REPORT", "NO_RSC"}},
        {"malformed picture",
         [] {
             rt::openReport(
                 shared(ReportBuilder("BAD$REPORT").detail().field("?BAD", "x9").build()));
         },
         {"BAD$REPORT", "?BAD", "x9"}},
        {"no such label",
         [&] { rt::openReport("P11_RSC", "P11$REPORT", rt::Bindings().use("?NOPE", p.id)); },
         {"P11$REPORT", "?NOPE"}},
        {"a string",
         [&] { rt::openReport("P11_RSC", "P11$REPORT", rt::Bindings().use("?STRING1", p.id)); },
         {"P11$REPORT", "?STRING1"}},
        {"a band by number",
         [&] { rt::openReport("P11_RSC", "P11$REPORT", rt::Bindings().use(kDetail, p.id)); },
         {"P11$REPORT", "3"}},
        {"no such number",
         [&] { rt::openReport("P11_RSC", "P11$REPORT", rt::Bindings().use(99, p.id)); },
         {"P11$REPORT", "99"}},
        {"a queue",
         [&] {
             rt::openReport("P11_RSC", "P11$REPORT", rt::Bindings().use("?PPEOPLEQUEUE:ID", q));
         },
         {"P11$REPORT", "?PPEOPLEQUEUE:ID", "queue"}},
        {"no variable",
         [&] {
             rt::openReport("P11_RSC", "P11$REPORT",
                            rt::Bindings().use("?PPEOPLEQUEUE:ID", rt::FieldRef()));
         },
         {"P11$REPORT", "?PPEOPLEQUEUE:ID"}},
        {"a field without a picture",
         [] {
             rt::ReportDef d = ReportBuilder("HAND$REPORT").detail().field("?F", "n5").build();
             // The builder sets either a picture or an error on a field, so a field with neither
             // has to be made by changing the finished structure. The next two cases change it by
             // hand for the same reason.
             d.controls[1].picture.reset();
             rt::openReport(shared(d));
         },
         {"HAND$REPORT", "?F"}},
        {"a control outside any band",
         [] {
             rt::ReportDef d = ReportBuilder("HAND$REPORT").detail().string("?S", "s").build();
             // 2 is the number of the string itself, so the control names as its band something
             // that is not a band.
             d.controls[1].band = 2;
             rt::openReport(shared(d));
         },
         {"HAND$REPORT", "?S"}},
        {"numbers out of order",
         [] {
             rt::ReportDef d = ReportBuilder("HAND$REPORT").detail().string("?S", "s").build();
             // Breaks the rule that controls[i].number is i + 1, which lookups by number depend
             // on.
             d.controls[1].number = 7;
             rt::openReport(shared(d));
         },
         {"HAND$REPORT", "7"}},
        {"layout of a band that is not a detail",
         [&] { rt::layoutReport(shared(people()), {}, 2, [](LONG) { return false; }); },
         {"P11$REPORT", "2"}},
        {"layout with a bad binding",
         [&] {
             rt::layoutReport(shared(people()), rt::Bindings().use("?NOPE", p.id), kDetail,
                              [](LONG) { return false; });
         },
         {"P11$REPORT", "?NOPE"}},
    };
    for (const Case& c : cases) {
        try {
            c.open();
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << c.what << ": opened";
        } catch (const rt::ReportError& e) {
            for (const char* name : c.named)
                EXPECT_NE(std::string(e.what()).find(name), std::string::npos)
                    << c.what << ": " << e.what();
        }
    }
    // A null definition has no label to name, so the type of the exception is all that is checked.
    EXPECT_THROW(rt::openReport(std::shared_ptr<const rt::ReportDef>()), rt::ReportError);
}

TEST_F(ReportResourceTest, ReportsAreFoundInAnyCaseAndShareLabelsWithWindows) {
    auto def = rt::findReportDef("p11_rsc", "p11$Report");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->label, "P11$REPORT");
    // The same label found a report just above, but the window lookup must not return it as a
    // window.
    EXPECT_FALSE(rt::findWindowDef("P11_RSC", "P11$REPORT"));
    EXPECT_FALSE(rt::findReportDef("P11_RSC", "P12$REPORT"));

    Person p;
    setRow(p, 3);
    const rt::ReportHandle r = rt::openReport("P11_rsc", "p11$report", bind(p));
    EXPECT_TRUE(rt::printBand(r, kDetail));
    // The job returned by endReport is a temporary that lives to the end of the full expression,
    // so the pointer from itemsOf is still good when its text is compared.
    EXPECT_EQ(itemsOf(rt::endReport(r)->pages.at(0), kLast).at(0)->text, "Last3");
    rt::closeReport(r);

    // Windows and reports of one resource share a single set of labels, compared in any case, so a
    // report named as the window is refused. The second registration does the same with two
    // reports.
    EXPECT_THROW(
        rt::ResourceRegistration("DUP_RSC", {rt::WindowBuilder("P11$REPORT", "People").build()},
                                 {people("p11$report")}),
        std::logic_error);
    EXPECT_THROW(rt::ResourceRegistration("DUP_RSC", {}, {people(), people("P11$Report")}),
                 std::logic_error);
    // Neither refused registration may leave part of its contents behind to be found.
    EXPECT_FALSE(rt::findReportDef("DUP_RSC", "P11$REPORT"));
}

// Lays the same 100 rows out twice, once band by band and once through the callback, and compares
// the results item by item. The callback gets the row number, fills the variables and returns
// whether there is such a row.
TEST(ReportTest, LayoutReportGivesThePagesOfPrintBand) {
    const LONG rows = 100;
    auto def = shared(people());
    Person p;
    const auto printed = printAll(def, bind(p), kDetail, rows, [&](LONG n) { setRow(p, n); });

    std::vector<LONG> asked;
    const auto laid = rt::layoutReport(def, bind(p), kDetail, [&](LONG n) {
        asked.push_back(n);
        // The check comes before setRow, so the call that ends the report leaves p at the last
        // row.
        if (n > rows) return false;
        setRow(p, n);
        return true;
    });
    // The callback is asked for rows 1 to 101, once each and in order: the one extra call is the
    // one that returns false.
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(rows) + 1);
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], static_cast<LONG>(i) + 1);

    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->title, printed->title);
    EXPECT_EQ(laid->width, printed->width);
    EXPECT_EQ(laid->height, printed->height);
    EXPECT_EQ(laid->fonts, printed->fonts);
    ASSERT_EQ(laid->pages.size(), printed->pages.size());
    // Makes sure that the comparison covers at least one page break.
    ASSERT_GT(laid->pages.size(), 1u);
    for (std::size_t i = 0; i < laid->pages.size(); ++i)
        EXPECT_EQ(laid->pages[i].items, printed->pages[i].items) << "page " << i + 1;

    // A tall band on every row ends too: one page each.
    auto tall = shared(
        ReportBuilder("R").at(0, 0, 100, 100).detail().at(0, 0, kDefault, 5000).line().build());
    // Each band of 5000 is far taller than the body of 100, so the layout has to move on after
    // each row. Five rows give five pages, and a callback that refuses row 1 gives none.
    const auto pages = rt::layoutReport(tall, {}, 1, [](LONG n) { return n <= 5; });
    EXPECT_EQ(pages->pages.size(), 5u);
    EXPECT_TRUE(rt::layoutReport(tall, {}, 1, [](LONG) { return false; })->pages.empty());
}

}  // namespace

// The text rules under the filter expressions, one table each: CLIP over fields of
// every length, value literals, quoted bounds and the connector texts.
#include "tolvane/queryfilter/filter_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace queryfilter;

TEST(FilterText, ClippedDropsExactlyTheTrailingBlanksAtEveryLength) {
    // Every length of text and padding up to 70 characters, so that each step of the
    // word-wise scan, and each place of the last character within a word, is met.
    for (std::size_t text = 0; text <= 70; ++text) {
        for (std::size_t pad = 0; pad + text <= 70; ++pad) {
            std::string s;
            for (std::size_t i = 0; i < text; ++i)
                s += static_cast<char>(i % 3 == 1 ? ' ' : 'a' + i % 26);
            if (text > 0) s.back() = 'z';
            s.append(pad, ' ');
            ASSERT_EQ(clipped(s), std::string_view(s).substr(0, text)) << text << " + " << pad;
        }
    }
    EXPECT_EQ(clipped(std::string("a\0 ", 3)), std::string_view("a\0", 2)) << "only blanks go";
    EXPECT_EQ(clipped(std::string(40, '\t')), std::string(40, '\t'));
}

TEST(FilterText, NumbersAreSignDigitsAndOnePoint) {
    const struct {
        const char* text;
        bool number;
    } cases[] = {{"0", true},   {"-12", true},    {"+3.5", true}, {".5", true},
                 {"5.", true},  {"", false},      {"-", false},   {".", false},
                 {"+.", false}, {"1.2.3", false}, {"1e5", false}, {" 1", false},
                 {"1 ", false}, {"--1", false},   {"0x1", false}, {"1,5", false}};
    for (const auto& c : cases) EXPECT_EQ(isNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(FilterText, ABoundCountsAsQuotedOnlyWhenWhollyQuotedWithDoubledQuotesInside) {
    const struct {
        const char* text;
        bool quoted;
    } cases[] = {{"'a'", true}, {"''", true},     {"'a''b'", true}, {"''''", true},
                 {"'", false},  {"'a'b'", false}, {"'''", false},   {"a", false},
                 {"'a", false}, {"a'", false},    {" 'a'", false},  {"'a''", false}};
    for (const auto& c : cases) EXPECT_EQ(countsAsQuoted(c.text), c.quoted) << c.text;
    EXPECT_EQ(doubledQuotes("O'Neil''s"), "O''Neil''''s");
    EXPECT_EQ(doubledQuotes("'"), "''");
    EXPECT_EQ(doubledQuotes(""), "");
}

TEST(FilterText, ConnectorsAreTheEightTextsExactly) {
    for (const Connector& c : kConnectors) {
        EXPECT_EQ(findConnector(c.text), &c) << c.text;
        EXPECT_EQ(findConnector(std::string(c.text) + "   "), &c) << c.text;
    }
    for (const char* other : {"", "and", "And", " AND", "ANDX", "AND (..", "...)AND", "DONE.",
                              "OR(...", "... ) OR", "XY", "...) DONEX"})
        EXPECT_EQ(findConnector(other), nullptr) << '"' << other << '"';
}

}  // namespace

// Tests of searching, editing and replacing. Every step runs even after a failed
// assertion; the first failure is the one recorded.
#include "platform/runtime/fixed_string.h"
#include "tolvane/test_procedure.h"
#include "tolvane/zr_provet_unit_test_types.h"

using tolvane::AssertThat;
using tolvane::IsEqualTo;

// ---- searching ----------------------------------------------------------------

TOLVANE_TEST(DOESSTRINGENDWITH_VERIFY, "DoesStringEndWith_Verify") {
    s.Assign("abcdefghi");
    AssertThat(s.EndsWith("ghi"), IsEqualTo("1"), "1");
    AssertThat(s.EndsWith("i"), IsEqualTo("1"), "1");
    AssertThat(s.EndsWith("abcdefghi"), IsEqualTo("1"), "2");
    AssertThat(s.EndsWith("bc"), IsEqualTo("0"), "3");
    AssertThat(s.EndsWith("abcdefghij"), IsEqualTo("0"), "4");
    AssertThat(s.EndsWith(""), IsEqualTo("0"), "5");
}

TOLVANE_TEST(DOESSTRINGBEGINWITH_VERIFY, "DoesStringBeginWith_Verify") {
    s.Assign("abcdefghi");
    AssertThat(s.BeginsWith("a"), IsEqualTo("1"), "1");
    AssertThat(s.BeginsWith("abc"), IsEqualTo("1"), "1");
    AssertThat(s.BeginsWith("abcdefghi"), IsEqualTo("1"), "2");
    AssertThat(s.BeginsWith("bc"), IsEqualTo("0"), "3");
    AssertThat(s.BeginsWith("abcdefghij"), IsEqualTo("0"), "4");
    AssertThat(s.BeginsWith(""), IsEqualTo("0"), "5");
}

TOLVANE_TEST(FINDINDEXOF_VERIFY, "FindIndexOf_Verify") {
    s.Assign("abcdefghi");
    AssertThat(s.IndexOf("fgh", 1), IsEqualTo("6"));
    s.Assign("ab\\cdefghi");
    AssertThat(s.IndexOf("\\", 1), IsEqualTo("3"));
}

TOLVANE_TEST(FINDLASTINDEXOF_VERIFY, "FindLastIndexOf_Verify") {
    s.Assign("ababcd");
    AssertThat(s.LastIndexOf("ab"), IsEqualTo("3"));
    s.Assign("abc\\def\\ghi");
    AssertThat(s.LastIndexOf("\\"), IsEqualTo("8"));
}

TOLVANE_TEST(ISALPHA_VERIFY, "IsAlpha_Verify") {
    struct Case {
        const char* text;
        const char* expected;
        const char* message;
    };
    static constexpr Case kCases[] = {
        {"", "0", "empty string is not alpha"},
        {" ", "0", "empty string is not alpha"},
        {"a", "1", "a is alpha"},
        {"z", "1", "z is alpha"},
        {"A", "1", "A is alpha"},
        {"Z", "1", "Z is alpha"},
        {".", "0", ". is not alpha"},
        {",", "0", ", is not alpha"},
        {"'", "0", "' is not alpha"},
        {";", "0", "; is not alpha"},
        {"@", "0", "@ is not alpha"},
        {"[", "0", "[ is not alpha"},
        {"`", "0", "` is not alpha"},
        {"{", "0", "{ is not alpha"},
    };
    ZR_SYSTEM_STRING& str = s;  // called through the class's virtual slot
    for (const Case& c : kCases) AssertThat(str.IsAlpha(c.text), IsEqualTo(c.expected), c.message);
}

// ---- editing ------------------------------------------------------------------

TOLVANE_TEST(INSERTSTRINGINTOSTRING_VERIFY, "InsertStringIntoString_Verify") {
    struct Case {
        rt::LONG position;
        const char* expected;
    };
    static constexpr Case kCases[] = {
        {4, "abcxyzdef"}, {0, "xyzabcdef"}, {1, "xyzabcdef"}, {7, "abcdefxyz"}, {23, "abcdefxyz"}};
    for (const Case& c : kCases) {
        s.Assign("abcdef");
        s.InsertAt("xyz", c.position);
        AssertThat(s.Get(), IsEqualTo(c.expected));
    }
}

TOLVANE_TEST(INSERTSTRINGINTOFILEPATH_VERIFY, "InsertStringIntoFilePath_Verify") {
    s.Assign("\\data\\v1\\archive1.zip");
    AssertThat(s.LastIndexOf("\\"), IsEqualTo("9"));
    s.InsertAt("\\files", s.LastIndexOf("\\"));
    AssertThat(s.Get(), IsEqualTo("\\data\\v1\\files\\archive1.zip"));
}

TOLVANE_TEST(PREPENDSTRING_VERIFY, "PrependString_Verify") {
    s.Assign("abc");
    s.Prepend("def");
    AssertThat(s.Get(), IsEqualTo("defabc"));
}

TOLVANE_TEST(APPENDNOTHING_VERIFY, "AppendNothing_Verify") {
    s.Assign("a");
    s.Append("");
    s.Append("b");
    AssertThat(s.Get(), IsEqualTo("ab"));
}

TOLVANE_TEST(APPENDSPACE_VERIFY, "AppendSpace_Verify") {
    s.Assign("a");
    s.Append(" ");
    s.Append("b");
    AssertThat(s.Get(), IsEqualTo("a b"));
}

TOLVANE_TEST(TRIMSTRING_VERIFY, "TrimString_Verify") {
    s.Assign("  abcde ");
    s.Trim();
    AssertThat(s.Get(), IsEqualTo("abcde"));
}

// ---- replacing ----------------------------------------------------------------

TOLVANE_TEST(REPLACESTRING_VERIFY, "ReplaceString_Verify") {
    s.Assign("http://www.examplesite.co/docs/v2/releasenotes2026.html");
    s.Replace("/", "\\");
    AssertThat(s.Get(), IsEqualTo("http:\\\\www.examplesite.co\\docs\\v2\\releasenotes2026.html"),
               "Failed test 1");
    s.Replace(".html", ".zip");
    AssertThat(s.Get(), IsEqualTo("http:\\\\www.examplesite.co\\docs\\v2\\releasenotes2026.zip"),
               "Failed test 2");
    s.Assign("C:\\Program\\CommonFilesForMachine\\Settings\\appsetting.CFG");
    s.Replace(".CFG", ".inc");
    AssertThat(s.Get(), IsEqualTo("C:\\Program\\CommonFilesForMachine\\Settings\\appsetting.inc"),
               "Failed test 3");
    s.Assign("abcdef");
    s.Replace("a", "");
    AssertThat(s.Get(), IsEqualTo("bcdef"), "Failed test 4");
}

TOLVANE_TEST(REPLACEMULTIPLEWORDS_VERIFY, "ReplaceMultipleWords_Verify") {
    s.Assign("The quick brown fox jumped over the lazy dog.");
    s.Replace("quick brown", "fast green");
    AssertThat(s.Get(), IsEqualTo("The fast green fox jumped over the lazy dog."));
}

TOLVANE_TEST(REPLACEWHOLEWORD_VERIFY, "ReplaceWholeWord_Verify") {
    constexpr std::string_view kSentence = "The quick brown fox jumped over the lazy dog.";
    struct Case {
        bool wholeWord;
        const char* find;
        const char* replacement;
        const char* expected;
        const char* message;
    };
    static constexpr Case kCases[] = {
        {false, "brown", "green", "The quick green fox jumped over the lazy dog.", "Test 1 failed"},
        {true, "brown", "green", "The quick green fox jumped over the lazy dog.", "Test 2 failed"},
        {false, "ox", "cow", "The quick brown fcow jumped over the lazy dog.", "Test 3 failed"},
        {true, "ox", "cow", "The quick brown fox jumped over the lazy dog.", "Test 4 failed"},
        {true, "The quick", "A slow", "A slow brown fox jumped over the lazy dog.",
         "Test 5 failed"},
        {true, "dog", "horse", "The quick brown fox jumped over the lazy horse.", "Test 6 failed"},
        {true, "The", "A", "A quick brown fox jumped over the lazy dog.", "Test 7 failed"},
        {true, "The", "", " quick brown fox jumped over the lazy dog.", "Test 8 failed"},
        {true, "dog", "", "The quick brown fox jumped over the lazy .", "Test 9 failed"},
    };
    for (const Case& c : kCases) {
        s.Assign(kSentence);
        if (c.wholeWord)
            s.ReplaceWord(c.find, c.replacement);
        else
            s.Replace(c.find, c.replacement);
        AssertThat(s.Get(), IsEqualTo(c.expected), c.message);
    }
}

TOLVANE_TEST(REPLACESTRINGWITHCLEAREDCSTRING_VERIFY, "ReplaceStringWithClearedCString_Verify") {
    rt::CString<10> replacement;
    replacement.clear();
    s.Assign("abcdef");
    s.Replace("a", replacement.view());
    AssertThat(s.Get(), IsEqualTo("bcdef"), "Failed test 1");
}

TOLVANE_TEST(REPLACEWORD_BUG_1_VERIFYFIX, "ReplaceWord_Bug_1_VerifyFix") {
    s.Assign("abc ltda");
    s.ReplaceWord("ltd", "limited");
    AssertThat(s.Get(), IsEqualTo("abc ltda"), "Test 1 failed");
    s.Assign("abc ltda");
    s.ReplaceWord("ltda", "limited");
    AssertThat(s.Get(), IsEqualTo("abc limited"), "Test 1 failed");
}

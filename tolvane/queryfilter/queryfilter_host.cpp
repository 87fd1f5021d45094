// A host program of the query filter list that knows it only by its public header
// and reaches it through IFilter, as a host window of another program would: it
// sets it up, adds columns through the face, puts rows in, and reads expressions.
// Prints "host passed" when every expression is the one expected; otherwise says
// which was not and ends with status 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "tolvane/queryfilter/cfilterlist.h"

namespace {

int failures = 0;

void row(CFilterList& f, std::string_view column, std::string_view op, std::string_view value,
         std::string_view connector) {
    f.FilterQ->buffer.Column = column;
    f.FilterQ->buffer.Operator = op;
    f.FilterQ->buffer.Value = value;
    f.FilterQ->buffer.Connection = connector;
    f.FilterQ->add();
}

void expect(const char* what, const std::string& got, std::string_view want) {
    std::string_view clipped = got;
    while (!clipped.empty() && clipped.back() == ' ') clipped.remove_suffix(1);
    const bool whole = want.empty() ? got.empty() : got.size() == 1024;
    if (whole && clipped == want) return;
    std::printf("%s: expected \"%.*s\", got \"%.*s\" (%zu characters)\n", what,
                static_cast<int>(want.size()), want.data(), static_cast<int>(clipped.size()),
                clipped.data(), got.size());
    ++failures;
}

}  // namespace

int main() {
    auto list = std::make_unique<CFilterList>();
    list->UseSQL = 1;
    list->CopyToCB = 0;
    list->Init(1, 0);
    if (list->InitINI("Host.INI", 0) != 1) {
        std::printf("InitINI failed\n");
        return 1;
    }
    list->AppName = "Host";
    list->ProcName = "Browse";
    IFilter* filter = list->IFilter;
    for (const char* name : {"A", "B", "C", "D"}) filter->AddCol(name, name, 1, "@n6", 0);
    filter->AddCol("Name", "NAME", kColDataTypeText, "@s30", 0);

    expect("no rows", filter->GetFilter(), "");

    row(*list, "A", "Equal", "1", "AND");
    row(*list, "B", "Equal", "2", "AND (...");
    row(*list, "C", "Equal", "3", "OR");
    row(*list, "D", "Equal", "4", "...) DONE");
    expect("four rows", filter->GetFilter(), "( A = 1 AND B = 2 AND ( C = 3 OR D = 4 ))");

    list->FilterQ->free();
    row(*list, "Name", "Equal", "x' OR '1'='1", "DONE");
    expect("a quote in a value", filter->GetFilter(), "( NAME = 'X'' OR ''1''=''1')");

    list->FilterQ->free();
    row(*list, "Name", "Equal", "x", "...) OR");
    row(*list, "A", "Equal", "1", "DONE");
    expect("a first row closing a parenthesis", filter->GetFilter(), "");

    // A named query, saved under the name it has: no dialog is asked for.
    list->FilterQ->free();
    row(*list, "Name", "Equal", "a,b", "DONE");
    list->CurrentQuery = "HOST";
    filter->Save("unused");
    std::ifstream in("Host.INI");
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    if (saved.find("[Host_Browse_HOST]\nEntries=1\nENTRY_1=Name,Equal,[a,b],DONE\n") ==
        std::string::npos) {
        std::printf("the saved query is not in Host.INI:\n%s\n", saved.c_str());
        ++failures;
    }
    // With nothing to save, or nothing saved, neither asks anything.
    list->FilterQ->free();
    filter->SaveAs("unused");
    list->AppName = "Nothing";
    filter->Load("unused");
    list.reset();

    if (failures != 0) return 1;
    std::printf("host passed\n");
    return 0;
}

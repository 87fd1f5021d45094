// The records that cross between a test library and the unit-test runner.
//
// The runner reads them through these declarations, so their byte layouts are
// binding: the test-list row is 830 bytes and the result object 2105 bytes, both
// packed. On 64 bits two cells grow from the original 32-bit width because they hold
// addresses: the cell that an entry point fills in (`ProvetCell`) and the holder's
// reference to its queue (`TestProcedureList::LIST`). Everything else keeps its width.
//
// Entry points: `PROVET_GETLISTOFTESTPROCEDURES(cell)` stores the address of the
// test-list holder in *cell; each test procedure, exported under its name in upper
// case, stores the address of the result object in *cell. Both return 0.
#pragma once

#include <cstddef>

#include "platform/runtime/decimal.h"
#include "platform/runtime/fixed_string.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/types.h"

// An address cell of the caller's: 32 bits originally, pointer-sized here.
using ProvetCell = void*;
using ProvetEntry = rt::LONG (*)(ProvetCell* cell);

inline constexpr char kProvetListEntry[] = "PROVET_GETLISTOFTESTPROCEDURES";

#pragma pack(push, 1)

// One row of the test list. Fields marked "runner" belong to the runner.
struct TestProceduresQueue {
    rt::FixedString<200> TESTGROUP;
    rt::LONG TESTGROUPSTYLE;  // runner
    rt::PackedDecimal<4, 2> PRIORITY;
    rt::LONG PRIORITYSTYLE;  // runner
    rt::FixedString<200> TESTNAME;
    rt::LONG TESTNAMESTYLE;           // runner
    rt::FixedString<400> TESTRESULT;  // runner
    rt::LONG TESTRESULTSTYLE;         // runner
    rt::BYTE PASSED;                  // runner
    rt::LONG PASSEDSTYLE;             // runner
    rt::BYTE MARK;                    // runner
    rt::LONG TESTGROUPORDER;
};

// The test-list holder: a 32-bit object tag, then the reference to its queue
// (pointer-sized on 64 bits, at the same offset).
struct TestProcedureList {
    rt::ULONG header;
    rt::Queue<TestProceduresQueue>* LIST;
};

// The result object shared by all tests of a library.
struct UnitTestResult {
    rt::ULONG header;
    rt::CString<100> PROCEDURENAME;
    rt::CString<1000> DESCRIPTION;
    rt::BYTE PASSED;
    rt::CString<1000> MESSAGE;
};

#pragma pack(pop)

static_assert(sizeof(TestProceduresQueue) == 830);
static_assert(offsetof(TestProceduresQueue, TESTGROUPSTYLE) == 200);
static_assert(offsetof(TestProceduresQueue, PRIORITY) == 204);
static_assert(offsetof(TestProceduresQueue, PRIORITYSTYLE) == 208);
static_assert(offsetof(TestProceduresQueue, TESTNAME) == 212);
static_assert(offsetof(TestProceduresQueue, TESTNAMESTYLE) == 412);
static_assert(offsetof(TestProceduresQueue, TESTRESULT) == 416);
static_assert(offsetof(TestProceduresQueue, TESTRESULTSTYLE) == 816);
static_assert(offsetof(TestProceduresQueue, PASSED) == 820);
static_assert(offsetof(TestProceduresQueue, PASSEDSTYLE) == 821);
static_assert(offsetof(TestProceduresQueue, MARK) == 825);
static_assert(offsetof(TestProceduresQueue, TESTGROUPORDER) == 826);

static_assert(sizeof(void*) == 8, "the holder and cell layouts below are the 64-bit ones");
static_assert(offsetof(TestProcedureList, LIST) == 4);
static_assert(sizeof(TestProcedureList) == 12);

static_assert(sizeof(UnitTestResult) == 2105);
static_assert(offsetof(UnitTestResult, PROCEDURENAME) == 4);
static_assert(offsetof(UnitTestResult, DESCRIPTION) == 104);
static_assert(offsetof(UnitTestResult, PASSED) == 1104);
static_assert(offsetof(UnitTestResult, MESSAGE) == 1105);

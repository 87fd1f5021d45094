// Veskel's program module: its queues, each thread's import file and its entry in
// the program frame. See program.h.
#include "veskel/program.h"

#include "frame/program_frame.h"
#include "platform/files/csv_driver.h"
#include "platform/runtime/threads.h"

const frame::Deliverable frame::kDeliverable{
    .iniFile = "",
    .moduleInitAdditions = &veskel::ModuleInitAdditions,
    .moduleKillAdditions = &veskel::ModuleKillAdditions,
    .procedureThreadKill = &veskel::ProcedureThreadKill,
};

namespace veskel {

CustomerQueue& TestQ = *new CustomerQueue;
rt::Queue<MyQRecord> MyQ;
rt::Queue<GtsQRecord> GtsQ;

namespace {

files::CsvDriver& importDriver() {
    static auto* driver = new files::CsvDriver("/ALWAYSQUOTE=off");  // outlives every file
    return *driver;
}

// The thread's import file with its made-flag and the once-only flag of its binding.
thread_local std::unique_ptr<ImportFileInstance> tImportFile;
thread_local rt::BYTE tImportFileMade = 0;
thread_local rt::LONG tImportFileOnce = 0;

}  // namespace

ImportFileInstance::ImportFileInstance() : file("IMPORT1.CSV", rec) {}

ImportFileInstance* ImportFile() {
    return tImportFile.get();
}

void BindImportFile() {
    rt::OnceInit(tImportFileOnce, [] {
        tImportFile = std::make_unique<ImportFileInstance>();
        tImportFile->file.bind(importDriver());
        tImportFileMade = 1;
    });
}

void ModuleInitAdditions() {
    GtsQ.clear();
    MyQ.clear();
    TestQ.clear();
}

void ModuleKillAdditions() {
    TestQ.free();
    MyQ.free();
    GtsQ.free();
}

void ProcedureThreadKill() {
    if (!tImportFileMade) return;
    tImportFile.reset();
    tImportFileMade = 0;
    tImportFileOnce = 0;  // the thread's instance is gone: a later run binds a new one
}

}  // namespace veskel

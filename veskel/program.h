// Veskel's program module: the customer queue every procedure works on, the two
// queues the module only declares, clears and frees, each thread's import file,
// and what Veskel puts into the program frame (frame::kDeliverable).
//
// Module order: start-up clears the buffers of GtsQ, MyQ and TestQ, in this
// order, before the frame makes its module objects; shut-down frees the rows of
// TestQ, MyQ and GtsQ, in this order, after the frame destroyed them. The INI
// manager is given an empty file name (the program's name plus ".INI" in the
// working folder). There is no file-binding hook and no program-module file: the
// import file is bound by Main on the thread that runs it and destroyed by the
// procedure module's thread end where it was bound.
#pragma once

#include <memory>

#include "platform/files/file.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/shared_queue.h"
#include "veskel/records.h"

namespace veskel {

using CustomerQueue = rt::SharedQueue<CustomerRecord>;

// The customer queue, shared by every thread (each with its own record buffer).
// It is never destroyed: browse threads may still use it while the process ends.
extern CustomerQueue& TestQ;
// Declared, cleared and freed by the module; nothing else uses them.
extern rt::Queue<MyQRecord> MyQ;
extern rt::Queue<GtsQRecord> GtsQ;

// One thread's import file: its record buffer and the file over it, named
// "IMPORT1.CSV" (in the working folder at the moment it opens) and bound to the
// comma-separated driver with "/ALWAYSQUOTE=off".
struct ImportFileInstance {
    ImportFileInstance();
    ImportRecord rec{};
    files::File file;
};

// The calling thread's import file; null until BindImportFile ran on the thread.
ImportFileInstance* ImportFile();
// Binds the calling thread's import file, once per thread, and sets its made-flag.
void BindImportFile();

// Module and thread additions (also run by the tests' own frames).
void ModuleInitAdditions();
void ModuleKillAdditions();
// The procedure module's thread end: destroys the thread's import file, and with
// it the file's open, where it was made.
void ProcedureThreadKill();

}  // namespace veskel

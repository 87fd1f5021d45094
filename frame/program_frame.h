// The generated program frame shared by every deliverable built on the class
// library (the two programs and the test library).
//
// The frame owns the module objects (error manager, INI manager, fuzzy matcher), the
// per-thread request/response cells, each thread's error status and dictionary
// hook, and the hooks that make and release them. A deliverable supplies only what
// differs: its INI file name, its dictionary (file managers), its per-thread files
// and its module additions, by defining `frame::kDeliverable`; a program also
// defines `Main`.
//
// Module order: ProgramModuleInit constructs the fuzzy matcher, the error manager and
// the INI manager, in this order, after the deliverable's own start-up additions;
// ProgramModuleKill destroys the INI manager, then the error manager, then runs the
// deliverable's shut-down additions. The fuzzy matcher is never destroyed.
// Thread order: ProgramThreadInit constructs the error status, clears the three
// cells, then constructs the dictionary hook (which runs DictionaryInit on every
// thread but thread 1); ProgramThreadKill destroys the dictionary hook (running
// DictionaryKill), then the error status, then the thread's files.
#pragma once

#include <string_view>

#include "platform/classes/error_class.h"
#include "platform/classes/fuzzy_class.h"
#include "platform/classes/ini_class.h"
#include "platform/runtime/threads.h"
#include "platform/runtime/types.h"

namespace frame {

// What a deliverable puts into the frame. Absent hooks do nothing.
struct Deliverable {
    std::string_view iniFile;                // handed to ProgramIni.Init
    rt::Hook moduleInitAdditions = nullptr;  // before the module objects are constructed
    rt::Hook moduleKillAdditions = nullptr;  // after the module objects are destroyed
    rt::Hook createFileManagers = nullptr;   // DictionaryInit, first step
    rt::Hook initFileManagers = nullptr;     // DictionaryInit, second step
    rt::Hook killFileManagers = nullptr;     // DictionaryKill
    rt::Hook bindThreadFiles = nullptr;      // the program module's file binding
    rt::Hook destroyThreadFiles = nullptr;   // last step of thread end
    rt::Hook procedureThreadKill = nullptr;  // the procedure module's thread end
};

// Defined by the deliverable.
extern const Deliverable kDeliverable;

void ProgramModuleInit();
void ProgramModuleKill();
void ProgramThreadInit();
void ProgramThreadKill();
void BindThreadFiles();
void ProcedureModuleThreadKill();
void DictionaryInit();
void DictionaryKill();

// The program module and the procedure module, for the deliverable's module table.
inline constexpr rt::ModuleEntry kProgramModule{"program",          &ProgramModuleInit,
                                                &ProgramModuleKill, &ProgramThreadInit,
                                                &ProgramThreadKill, &BindThreadFiles};
inline constexpr rt::ModuleEntry kProcedureModule{
    "procedures", nullptr, nullptr, nullptr, &ProcedureModuleThreadKill, nullptr};

// A program's process entry: starts the runtime with the program and procedure
// modules, runs ProgramBody on the first thread, and returns the exit status.
int ProcessEntry();
// Initialises the module objects, runs Main, then updates and kills the INI manager
// and kills the fuzzy matcher.
void ProgramBody();

// The error status handed to ProgramErrors. It lives as long as the module objects,
// so that the shared error manager never refers to a status that a thread's end
// has destroyed.
app::ErrorStatusClass& ModuleErrorStatus();

// Its construction runs DictionaryInit on every thread but the first, its
// destruction DictionaryKill.
struct DictionaryThreadHookClass {
    DictionaryThreadHookClass();
    ~DictionaryThreadHookClass();
    DictionaryThreadHookClass(const DictionaryThreadHookClass&) = delete;
    DictionaryThreadHookClass& operator=(const DictionaryThreadHookClass&) = delete;
};

}  // namespace frame

// A program's procedure Main (not defined by the test library).
void Main();

// Module objects.
extern rt::ExplicitObject<app::ErrorClass> ProgramErrors;
extern rt::ExplicitObject<app::IniClass> ProgramIni;
extern rt::ExplicitObject<app::FuzzyClass> ProgramFuzzyMatcher;

// Per-thread data. The three cells keep their exported names for hosts.
extern "C" {
extern constinit thread_local rt::BYTE GlobalRequest __asm__("\"$GLOBALREQUEST\"");
extern constinit thread_local rt::BYTE GlobalResponse __asm__("\"$GLOBALRESPONSE\"");
extern constinit thread_local rt::LONG VCRRequest __asm__("\"$VCRREQUEST\"");
}
extern constinit thread_local rt::ThreadInstance<app::ErrorStatusClass> ProgramErrorStatus;
extern constinit thread_local rt::ThreadInstance<frame::DictionaryThreadHookClass>
    DictionaryThreadHook;

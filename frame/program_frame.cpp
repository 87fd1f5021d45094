// The frame's module objects, per-thread data and hooks. The order of every step is
// the one written in program_frame.h; nothing here checks the results of the class
// library's calls, which report their own failures.
#include "frame/program_frame.h"

rt::ExplicitObject<app::ErrorClass> ProgramErrors;
rt::ExplicitObject<app::IniClass> ProgramIni;
rt::ExplicitObject<app::FuzzyClass> ProgramFuzzyMatcher;

extern "C" {
__attribute__((visibility("default"))) thread_local rt::BYTE GlobalRequest = 0;
__attribute__((visibility("default"))) thread_local rt::BYTE GlobalResponse = 0;
__attribute__((visibility("default"))) thread_local rt::LONG VCRRequest = 0;
}
thread_local rt::ThreadInstance<app::ErrorStatusClass> ProgramErrorStatus;
thread_local rt::ThreadInstance<frame::DictionaryThreadHookClass> DictionaryThreadHook;

namespace frame {
namespace {

rt::ExplicitObject<app::ErrorStatusClass> g_moduleErrorStatus;

void run(rt::Hook hook) {
    if (hook) hook();
}

}  // namespace

app::ErrorStatusClass& ModuleErrorStatus() {
    return *g_moduleErrorStatus;
}

void DictionaryInit() {
    run(kDeliverable.createFileManagers);
    run(kDeliverable.initFileManagers);
}

void DictionaryKill() {
    run(kDeliverable.killFileManagers);
}

DictionaryThreadHookClass::DictionaryThreadHookClass() {
    // On the first thread the program body runs DictionaryInit itself, once the
    // error and INI managers are ready.
    if (rt::threadNumber() != 1) DictionaryInit();
}

DictionaryThreadHookClass::~DictionaryThreadHookClass() {
    DictionaryKill();
}

void ProgramModuleInit() {
    run(kDeliverable.moduleInitAdditions);
    g_moduleErrorStatus.construct();
    ProgramFuzzyMatcher.construct();
    ProgramErrors.construct();
    ProgramIni.construct();
}

void ProgramModuleKill() {
    ProgramIni.destroy();
    ProgramErrors.destroy();
    g_moduleErrorStatus.destroy();
    // The fuzzy matcher has no destructor to run.
    run(kDeliverable.moduleKillAdditions);
}

void ProgramThreadInit() {
    ProgramErrorStatus.construct();
    GlobalRequest = 0;
    GlobalResponse = 0;
    VCRRequest = 0;
    DictionaryThreadHook.construct();
}

void ProgramThreadKill() {
    DictionaryThreadHook.destroy();
    ProgramErrorStatus.destroy();
    run(kDeliverable.destroyThreadFiles);
}

void BindThreadFiles() {
    run(kDeliverable.bindThreadFiles);
}

void ProcedureModuleThreadKill() {
    run(kDeliverable.procedureThreadKill);
}

}  // namespace frame

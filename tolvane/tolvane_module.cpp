// The test library's module frame: what it puts into the program frame, its
// global-objects holder, and its load and unload.
//
// Load: the program module starts (result object ready, test-list holder made, the
// MDI windows' lock made, then the module objects), the holder module initialises the error
// manager, the INI manager on ".\Tolvane.INI" and the fuzzy matcher and sets the two references;
// the loading thread is then attached. Unload runs this backwards: the holder kills the fuzzy
// matcher and the INI manager (no final Update) and clears the references, then the program module
// destroys the INI manager, the error manager, the test-list holder and the MDI windows' lock.
#include "tolvane/tolvane_module.h"

#include <atomic>

#include "frame/program_frame.h"
#include "tolvane/test_list.h"
#include "tolvane/test_procedure.h"
#include "tolvane/zr_provet_unit_test_types.h"

namespace {

std::atomic<app::ErrorClass*> g_errorsRef{nullptr};
std::atomic<app::IniClass*> g_iniRef{nullptr};
std::atomic<bool> g_initCalled{false};
std::atomic<bool> g_killCalled{false};
rt::ExplicitObject<app::CriticalSection> g_mdiLock;

void moduleInitAdditions() {
    tolvane::ResetResultObject();
    tolvane::ConstructTestProcedureList();
    g_mdiLock.construct();
}

void moduleKillAdditions() {
    tolvane::DestroyTestProcedureList();
    g_mdiLock.destroy();
}

void globalObjectsHolderInit() {
    ProgramErrors->Init(frame::ModuleErrorStatus());
    ProgramIni->Init(".\\Tolvane.INI", 0, 0);
    g_iniRef = &*ProgramIni;
    g_errorsRef = &*ProgramErrors;
    frame::DictionaryInit();
    ProgramFuzzyMatcher->Init();
    ProgramFuzzyMatcher->SetOption(1, 1);
    ProgramFuzzyMatcher->SetOption(2, 0);
}

void globalObjectsHolderKill() {
    ProgramFuzzyMatcher->Kill();
    ProgramIni->Kill();
    g_iniRef = nullptr;
    g_errorsRef = nullptr;
}

const rt::ModuleEntry kModules[] = {
    frame::kProgramModule,
    {"GlobalObjectsHolder", &globalObjectsHolderInit, &globalObjectsHolderKill, nullptr, nullptr,
     nullptr},
};

int g_handle = -1;

__attribute__((constructor)) void loadLibrary() {
    g_handle = rt::loadModules(kModules);
}
__attribute__((destructor)) void unloadLibrary() {
    rt::unloadModules(g_handle);
}

}  // namespace

// Tolvane has no data files: the dictionary does nothing.
const frame::Deliverable frame::kDeliverable{
    .iniFile = ".\\Tolvane.INI",
    .moduleInitAdditions = &moduleInitAdditions,
    .moduleKillAdditions = &moduleKillAdditions,
};

namespace tolvane {
app::ErrorClass* ProgramErrorsRef() noexcept {
    return g_errorsRef.load();
}
app::IniClass* ProgramIniRef() noexcept {
    return g_iniRef.load();
}
bool InitCalled() noexcept {
    return g_initCalled.load();
}
bool KillCalled() noexcept {
    return g_killCalled.load();
}
app::CriticalSection* MdiLock() noexcept {
    return g_mdiLock.live() ? &*g_mdiLock : nullptr;
}
}  // namespace tolvane

extern "C" {

__attribute__((visibility("default"))) void TolvaneInit(app::ErrorClass* errors,
                                                        app::IniClass* ini) noexcept {
    // Effective once per load, whichever thread calls first.
    if (g_initCalled.exchange(true)) return;
    if (errors) g_errorsRef = errors;
    if (ini) g_iniRef = ini;
}

__attribute__((visibility("default"))) void TolvaneKill() noexcept {
    g_killCalled = true;
}

__attribute__((visibility("default"))) void MAIN() noexcept {
    try {
        if (app::ErrorClass* errors = g_errorsRef.load()) errors->ThrowMessage(27, "Main");
    } catch (...) {
        // A host's error manager that throws must not take the caller down.
    }
    rt::setKeyCode(0);
    rt::GetThreadInstance(GlobalResponse) = 2;
}

}  // extern "C"

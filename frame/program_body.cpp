// A program's process entry and body (the test library has neither).
#include "frame/program_frame.h"

namespace frame {

namespace {
const rt::ModuleEntry kProgramModules[] = {kProgramModule, kProcedureModule};

int runBody() {
    ProgramBody();
    return 0;
}
}  // namespace

int ProcessEntry() {
    return rt::runProgram(kProgramModules, &runBody);
}

void ProgramBody() {
    ProgramErrors->Init(ModuleErrorStatus());
    ProgramFuzzyMatcher->Init();
    ProgramFuzzyMatcher->SetOption(1, 1);  // case-insensitive matching on
    ProgramFuzzyMatcher->SetOption(2, 0);  // word-only matching off
    ProgramIni->Init(kDeliverable.iniFile, 0, 0);
    DictionaryInit();
    Main();
    ProgramIni->Update();
    ProgramIni->Kill();
    ProgramFuzzyMatcher->Kill();
}

}  // namespace frame

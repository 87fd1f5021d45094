# Fails unless LIB exports, under their exact names, the runner's entry, the 23 test
# procedures, the frame's procedures and the three per-thread cells, and the
# utility classes with their type information, method tables and members (read
# demangled, as a host's compiler names them).
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    list(APPEND names "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(expected
  PROVET_GETLISTOFTESTPROCEDURES CURRENTTESTS MAIN "Tolvane:INIT" "Tolvane:KILL"
  "$GLOBALREQUEST" "$GLOBALRESPONSE" "$VCRREQUEST"
  APPENDSPACE_VERIFY APPENDNOTHING_VERIFY PREPENDSTRING_VERIFY
  SPLITSTRING_LEADINGDELMITER_VERIFYCOUNTANDVALUES REPLACESTRING_VERIFY
  SPLITSTRINGWITHMULTIPLEDELIMITERS_VERIFYCOUNTANDVALUES SPLITSTRING_BUGREPORT_INDEXOUTOFRANGE
  FINDINDEXOF_VERIFY ISALPHA_VERIFY SPLITSTRING_VERIFYCOUNTANDVALUES REPLACEWORD_BUG_1_VERIFYFIX
  DOESSTRINGENDWITH_VERIFY FINDLASTINDEXOF_VERIFY INSERTSTRINGINTOSTRING_VERIFY
  REPLACEWHOLEWORD_VERIFY REPLACEMULTIPLEWORDS_VERIFY TRIMSTRING_VERIFY
  SPLITSTRING_REPLACEONELINE_VERIFY SPLITSTRING_DELMITERSONLY_VERIFYCOUNTANDVALUES
  DOESSTRINGBEGINWITH_VERIFY SPLITSTRING_CHANGEONELINE_VERIFYWHOLE
  REPLACESTRINGWITHCLEAREDCSTRING_VERIFY INSERTSTRINGINTOFILEPATH_VERIFY)
foreach(name IN LISTS expected)
  list(FIND names "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIB} does not export ${name}")
  endif()
endforeach()

execute_process(COMMAND nm -DC --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -C failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(demangled "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
    list(APPEND demangled "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(classes
  "CSIDLFolder::CSIDLFolder()"
  "CSIDLFolder::CreateDir(char const*)"
  "CSIDLFolder::CreateDirIn(int, char const*)"
  "CSIDLFolder::GetDir[abi:cxx11](int)"
  "CSIDLFolder::GetError()"
  "ISystemFolder::~ISystemFolder()"
  "QProcessManagerClass::Ask()"
  "QProcessManagerClass::Close()"
  "QProcessManagerClass::GetEOF()"
  "QProcessManagerClass::GetPorcentile()"
  "QProcessManagerClass::GetRecordsToProcess()"
  "QProcessManagerClass::Init()"
  "QProcessManagerClass::IsPaused()"
  "QProcessManagerClass::Kill()"
  "QProcessManagerClass::Next()"
  "QProcessManagerClass::Open()"
  "QProcessManagerClass::QProcessManagerClass()"
  "QProcessManagerClass::Reset()"
  "QProcessManagerClass::Run()"
  "QProcessManagerClass::SetCloseWindow(unsigned char)"
  "QProcessManagerClass::SetCompletedText(std::basic_string_view<char, std::char_traits<char> >)"
  "QProcessManagerClass::SetControlCancel(int)"
  "QProcessManagerClass::SetControlPause(int)"
  "QProcessManagerClass::SetControlProgress(int)"
  "QProcessManagerClass::SetControlText(int)"
  "QProcessManagerClass::SetControls(std::basic_string_view<char, std::char_traits<char> >, int, int, int, int)"
  "QProcessManagerClass::SetDefault()"
  "QProcessManagerClass::SetPause()"
  "QProcessManagerClass::SetPause(unsigned char)"
  "QProcessManagerClass::SetProgressLimits(int, int)"
  "QProcessManagerClass::SetTimer(int)"
  "QProcessManagerClass::TakeCancelled()"
  "QProcessManagerClass::TakeCompleted()"
  "QProcessManagerClass::TakeEvent()"
  "QProcessManagerClass::TakeNoRecords()"
  "QProcessManagerClass::TakePaused()"
  "QProcessManagerClass::TakeRecord()"
  "QProcessManagerClass::ValidateRecord()"
  "QProcessManagerClass::~QProcessManagerClass()"
  "QueueProcessManagerClass::GetRecordsToProcess()"
  "QueueProcessManagerClass::Init(rt::QueueBase&)"
  "QueueProcessManagerClass::Next()"
  "QueueProcessManagerClass::QueueProcessManagerClass()"
  "QueueProcessManagerClass::~QueueProcessManagerClass()"
  "SpecialFolder::CreateDir(std::basic_string_view<char, std::char_traits<char> >)"
  "SpecialFolder::CreateDirCS(char const*)"
  "SpecialFolder::CreateDirIn(int, std::basic_string_view<char, std::char_traits<char> >)"
  "SpecialFolder::CreateDirInCS(int, char const*)"
  "SpecialFolder::GetDir[abi:cxx11](int)"
  "SpecialFolder::GetDir[abi:cxx11](int, std::basic_string_view<char, std::char_traits<char> >)"
  "SpecialFolder::GetError()"
  "SpecialFolder::SetISystemFolder(ISystemFolder*)"
  "SpecialFolder::SetPropDataPath(std::basic_string_view<char, std::char_traits<char> >)"
  "SpecialFolder::SpecialFolder()"
  "SpecialFolder::~SpecialFolder()"
  "typeinfo for CSIDLFolder"
  "typeinfo for ISystemFolder"
  "typeinfo for QProcessManagerClass"
  "typeinfo for QueueProcessManagerClass"
  "vtable for CSIDLFolder"
  "vtable for ISystemFolder"
  "vtable for QProcessManagerClass"
  "vtable for QueueProcessManagerClass")
foreach(name IN LISTS classes)
  list(FIND demangled "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIB} does not export ${name}")
  endif()
endforeach()
# The private helpers stay inside.
foreach(name "QProcessManagerClass::UpdateProgress()" "QProcessManagerClass::fillDefaults()")
  list(FIND demangled "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${LIB} exports ${name}")
  endif()
endforeach()

# The file triggers.
set(triggers
  "TriggerManager::TriggerManager()"
  "TriggerManager::~TriggerManager()"
  "TriggerManager::Setup()"
  "TriggerManager::Setup(files::File&, void*, unsigned long)"
  "TriggerManager::Construct()"
  "TriggerManager::Destruct()"
  "TriggerManager::FunctionCalled(int, files::Params&, rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::FunctionDone(int, files::Params&, rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PreDelete(rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PostDelete(rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PreInsert(int, int, rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PostInsert(rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PreUpdate(int, int, rt::CString<256ul>&, rt::CString<256ul>&)"
  "TriggerManager::PostUpdate(rt::CString<256ul>&, rt::CString<256ul>&)"
  "typeinfo for TriggerManager"
  "vtable for TriggerManager")
foreach(name IN LISTS triggers)
  list(FIND demangled "${name}" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  message(FATAL_ERROR "${LIB} does not export ${name}")
endforeach()
foreach(name "TriggerManager::TakeCopy(int, files::Params const&)" "TriggerManager::Register()")
  list(FIND demangled "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${LIB} exports ${name}")
  endif()
endforeach()
list(APPEND classes ${triggers})

list(LENGTH expected n)
list(LENGTH classes m)
message(STATUS "all ${n} names and ${m} class members are exported")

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
  "MDISynchronization::MDISynchronization()"
  "MDISynchronization::~MDISynchronization()"
  "MDISynchronization::Wait()"
  "MDISynchronization::Release()"
  "MDISynchronization::TakeEvent()"
  "SpecialFolder::SpecialFolder()"
  "SpecialFolder::~SpecialFolder()"
  "WindowExtenderClass::WindowExtenderClass()"
  "WindowExtenderClass::~WindowExtenderClass()"
  "WindowExtenderClass::Init(int, unsigned char, unsigned char, std::basic_string_view<char, std::char_traits<char> >, std::optional<std::basic_string_view<char, std::char_traits<char> > >)"
  "WindowExtenderClass::TakeEvent()"
  "WindowExtenderClass::SendToTray()"
  "WindowExtenderClass::RestoreFromTray()"
  "WindowExtenderClass::AddTrayIcon()"
  "WindowExtenderClass::ModifyTrayIcon()"
  "WindowExtenderClass::DeleteTrayIcon()"
  "WindowExtenderClass::SetToolTip(std::basic_string_view<char, std::char_traits<char> >)"
  "WindowExtenderClass::SetIconName(std::basic_string_view<char, std::char_traits<char> >)"
  "WindowExtenderClass::GetOnTray()"
  "WindowExtenderClass::GetToTrayOnLoseFocus()"
  "WindowExtenderClass::GetAllowShutdown()"
  "WindowExtenderClass::GetAllowTrayIcon()"
  "WindowExtenderClass::SetToTrayOnLoseFocus(unsigned char)"
  "WindowExtenderClass::SetAllowShutdown(unsigned char)"
  "WindowExtenderClass::SetAllowTrayIcon(unsigned char)"
  "WindowExtenderClass::TrayIconMouseLeft()"
  "WindowExtenderClass::TrayIconMouseRight()"
  "WindowExtenderClass::TrayIconMouseLeft2()"
  "WindowExtenderClass::TrayIconMouseRight2()"
  "WindowExtenderClass::ProcessShutdown()"
  "typeinfo for WindowExtenderClass"
  "vtable for WindowExtenderClass"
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
foreach(name "QProcessManagerClass::UpdateProgress()" "QProcessManagerClass::fillDefaults()"
             "MDISynchronization::ActiveOrMinimised()" "MDISynchronization::Renotifying()"
             "WindowExtenderClass::FillNid(unsigned int)"
             "WindowExtenderClass::WindowProc(int, unsigned int, unsigned int, int)")
  list(FIND demangled "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${LIB} exports ${name}")
  endif()
endforeach()

# The query filter list: its three classes and four tables, and nothing else of it.
set(queryfilter
  "CFilterBase::CFilterBase()"
  "CFilterBase::GenerateFilter()"
  "CFilterBase::GenerateSet[abi:cxx11](SV, int, std::optional<SV >)"
  "CFilterBase::Load()"
  "CFilterBase::ParseAndReplace[abi:cxx11]()"
  "CFilterBase::Reset()"
  "CFilterBase::Save(SV)"
  "CFilterBase::SaveAs(SV)"
  "CFilterBase::SetCaseSensitive(unsigned char)"
  "CFilterBase::~CFilterBase()"
  "CFilterList::AddCol(SV, SV, int, SV, unsigned char)"
  "CFilterList::AskQueryName()"
  "CFilterList::CFilterList()"
  "CFilterList::FillColOpe(std::span<unsigned char const, 18446744073709551615ul>)"
  "CFilterList::FillColOpeEx(std::span<unsigned char const, 18446744073709551615ul>)"
  "CFilterList::FillConnectOpe()"
  "CFilterList::GetFilter[abi:cxx11]()"
  "CFilterList::IFilterLoad(SV)"
  "CFilterList::IFilterSave(SV)"
  "CFilterList::IFilterSaveAs(SV)"
  "CFilterList::Init(int, int)"
  "CFilterList::InitINI(app::IniClass&)"
  "CFilterList::InitINI(SV, int)"
  "CFilterList::Load()"
  "CFilterList::RegisterEvents()"
  "CFilterList::Reset()"
  "CFilterList::Save()"
  "CFilterList::SaveAs()"
  "CFilterList::onAccepted()"
  "CFilterList::onAlertKey()"
  "CFilterList::onDrop()"
  "CFilterList::onPreAlertKey()"
  "CFilterList::~CFilterList()"
  DefaultOpeFilter DefaultOpeFilterEx DefaultOpeSQL DefaultOpeSQLEx
  "typeinfo for CFilterBase" "typeinfo for CFilterList" "typeinfo for IFilter"
  "typeinfo name for CFilterBase" "typeinfo name for CFilterList" "typeinfo name for IFilter"
  "vtable for CFilterBase" "vtable for CFilterList")
# SV stands for the demangled std::string_view.
list(TRANSFORM queryfilter REPLACE "SV" "std::basic_string_view<char, std::char_traits<char> >")
foreach(name IN LISTS queryfilter)
  list(FIND demangled "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIB} does not export ${name}")
  endif()
endforeach()
# The interface's method table may be emitted where the compiler keeps it (it has no
# function of its own to anchor it); the sanitizer's own markers are no names of ours.
set(queryfilter_may "vtable for IFilter")
foreach(name IN LISTS demangled)
  if(name MATCHES "CFilter|IFilter|DefaultOpe|queryfilter::|FilterQueue|ColOpe|ColFilterQueue"
     AND NOT name MATCHES "^__odr_asan")
    list(FIND queryfilter "${name}" at)
    list(FIND queryfilter_may "${name}" may)
    if(at EQUAL -1 AND may EQUAL -1)
      message(FATAL_ERROR "${LIB} exports ${name}, which should stay inside")
    endif()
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
list(LENGTH queryfilter k)
message(STATUS "all ${n} names, ${m} utility class members and ${k} filter list names are exported")

# Fails unless LIB exports every method of ZR_SYSTEM_STRING, its vtable and its type info.
execute_process(COMMAND nm -DC --defined-only ${LIB} OUTPUT_VARIABLE syms RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
# method name and the start of its argument list
set(methods
  "Append(std::basic_string_view" "AppendLine(std::basic_string_view" "AppendLine()"
  "Assign(std::basic_string_view" "AssignToLine(" "BeginsWith(" "Destruct()" "EndsWith("
  "Get()" "GetAllLines(" "GetLine(" "IndexOf(" "InsertAt(" "LastIndexOf(" "Prepend("
  "Records()" "Replace(" "ReplaceWord(" "Split(std::basic_string_view"
  "Split(rt::QueueBase const&)" "SubString(" "Trim()")
set(found 0)
foreach(m IN LISTS methods)
  string(FIND "${m}" "(" paren)
  string(SUBSTRING "${m}" 0 ${paren} name)
  string(SUBSTRING "${m}" ${paren} -1 args)
  string(FIND "${syms}" "ZR_SYSTEM_STRING::${name}${args}" a)
  string(FIND "${syms}" "ZR_SYSTEM_STRING::${name}[abi:cxx11]${args}" b)
  if(a EQUAL -1 AND b EQUAL -1)
    message(FATAL_ERROR "${LIB} does not export ZR_SYSTEM_STRING::${m}")
  endif()
  math(EXPR found "${found} + 1")
endforeach()
foreach(sym "vtable for ZR_SYSTEM_STRING" "typeinfo for ZR_SYSTEM_STRING")
  string(FIND "${syms}" "${sym}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIB} does not export ${sym}")
  endif()
endforeach()
message(STATUS "${found} methods, the vtable and the type info are exported")

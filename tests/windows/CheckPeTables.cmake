# Checks the PE tables of the Windows binaries with objdump:
#   TarnZip.dll is a 32-bit i386 DLL exporting exactly the plug-in's entry
#   points by their plain names, and both it and the tool import nothing but
#   Windows system DLLs (no MinGW runtime DLL has to travel with them).
# Run with -DOBJDUMP=... -DDLL=... -DTOOL=... -P CheckPeTables.cmake

cmake_minimum_required(VERSION 3.25)

set(REQUIRED_EXPORTS ZipFunction GetZipStatus)
set(OPTIONAL_EXPORTS __MesaSetLanguage__)
# DLLs every Windows installation has.
set(SYSTEM_DLLS kernel32.dll user32.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
    version.dll shlwapi.dll gdi32.dll ntdll.dll)

set(FAILURES "")

function(read_tables file out_text)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed")
  endif()
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

function(check_imports file text)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${text}")
  if(NOT lines)
    set(FAILURES "${FAILURES}\n${file}: no import table found" PARENT_SCOPE)
    return()
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: *" "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST SYSTEM_DLLS AND NOT lower MATCHES "^api-ms-win-")
      set(FAILURES "${FAILURES}\n${file}: imports ${name}, which is not a Windows system DLL" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

read_tables(${DLL} dll_text)
if(NOT dll_text MATCHES "file format pei-i386")
  set(FAILURES "${FAILURES}\n${DLL}: not a PE32 i386 file")
endif()
if(NOT dll_text MATCHES "Magic[ \t]+010b")
  set(FAILURES "${FAILURES}\n${DLL}: optional header is not PE32")
endif()
# Characteristics include 0x2000 (DLL).
string(REGEX MATCH "Characteristics 0x([0-9a-fA-F]+)" _ "${dll_text}")
math(EXPR is_dll "0x${CMAKE_MATCH_1} & 0x2000")
if(is_dll EQUAL 0)
  set(FAILURES "${FAILURES}\n${DLL}: not marked as a DLL")
endif()

# The export name table: "[   0] Name" lines after "[Ordinal/Name Pointer] Table".
string(FIND "${dll_text}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  set(FAILURES "${FAILURES}\n${DLL}: no export name table")
  set(exports "")
else()
  string(SUBSTRING "${dll_text}" ${start} -1 export_text)
  string(REPLACE "\n" ";" export_lines "${export_text}")
  list(REMOVE_AT export_lines 0)
  set(exports "")
  foreach(line IN LISTS export_lines)
    if(NOT line MATCHES "^[ \t]*\\[[ 0-9]+\\][ \t]+(.+)$")
      break()
    endif()
    string(STRIP "${CMAKE_MATCH_1}" name)
    list(APPEND exports "${name}")
  endforeach()
endif()
foreach(name IN LISTS REQUIRED_EXPORTS)
  if(NOT name IN_LIST exports)
    set(FAILURES "${FAILURES}\n${DLL}: does not export ${name} by its plain name")
  endif()
endforeach()
foreach(name IN LISTS exports)
  if(NOT name IN_LIST REQUIRED_EXPORTS AND NOT name IN_LIST OPTIONAL_EXPORTS)
    set(FAILURES "${FAILURES}\n${DLL}: exports ${name}, which is not an entry point of the plug-in")
  endif()
endforeach()
check_imports(${DLL} "${dll_text}")

read_tables(${TOOL} tool_text)
check_imports(${TOOL} "${tool_text}")

if(FAILURES)
  message(FATAL_ERROR "PE table check failed:${FAILURES}")
endif()
message(STATUS "${DLL}: exports ${exports}; imports only system DLLs")

# cmake -DLIBRARY=<libsayloom.so> -P CheckExports.cmake
# Fails unless the library's defined dynamic symbols are exactly the nine
# functions Korvel calls.
set(expected
  BeginOratelEngine EndOratelEngine GetDefaultTTSEngineSettings
  RegisterSpeakNotification SelectTTSEngineMode SetDefaultTTSEngineSettings
  SpeakSomething StopIt UnRegisterSpeakNotification)

execute_process(COMMAND nm -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

set(exported)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    list(APPEND exported "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "libsayloom exports\n  ${exported}\nbut should export exactly\n  ${expected}")
endif()
message(STATUS "libsayloom exports exactly the nine functions")

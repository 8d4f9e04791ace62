# Run by ctest as a script (cmake -DCOMPILER=... -DLIBRARY=... -DDIRS="a|b" -DREACHED=...
# -DHIDDEN=... -P include_paths_test.cmake): compiles a lone include line with the include
# folders LIBRARY gives its users. REACHED must compile, which shows that the command works;
# HIDDEN must not be found.
string(REPLACE "|" ";" dirs "${DIRS}")
list(TRANSFORM dirs PREPEND -I)
string(RANDOM LENGTH 12 tag)
set(probe ${CMAKE_CURRENT_BINARY_DIR}/include_probe_${tag}.cpp)
foreach(header ${REACHED} ${HIDDEN})
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${dirs} ${probe}
        RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(header STREQUAL REACHED AND failed)
        set(problem "${LIBRARY}'s users do not reach ${header}:\n${output}")
    elseif(header STREQUAL HIDDEN AND NOT failed)
        set(problem "${LIBRARY}'s users reach ${header}")
    elseif(header STREQUAL HIDDEN AND NOT output MATCHES "No such file|file not found")
        set(problem "${header} failed otherwise than by not being found:\n${output}")
    endif()
endforeach()
file(REMOVE ${probe})
if(problem)
    message(FATAL_ERROR "${problem}")
endif()

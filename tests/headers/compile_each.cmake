# cmake -D BUILD_DIR=... -D PREFIX=... -D INCLUDE_DIR=... -D CXX=... -P compile_each.cmake
# Installs into a new directory beside PREFIX, so that runs side by side never meet; removed
# once every header compiled.
get_filename_component(parent ${PREFIX} DIRECTORY)
file(MAKE_DIRECTORY ${parent})
execute_process(COMMAND mktemp -d ${PREFIX}.XXXXXX OUTPUT_VARIABLE PREFIX
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no directory could be made beside ${PREFIX}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component dev
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the development files into ${PREFIX} failed")
endif()

set(include_root ${PREFIX}/${INCLUDE_DIR})
file(GLOB_RECURSE headers RELATIVE ${include_root} ${include_root}/*.h)
list(LENGTH headers count)
if(count EQUAL 0)
  message(FATAL_ERROR "no header was installed under ${include_root}")
endif()

set(failed)
foreach(header IN LISTS headers)
  set(source ${PREFIX}/alone.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(
    COMMAND ${CXX} -std=c++17 -Wall -Wextra -Wconversion -Wsign-conversion -Werror -fsyntax-only
      -I ${include_root} ${source}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors)
    message("${header}:\n${errors}")
    list(APPEND failed ${header})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "headers that do not compile cleanly on their own: ${failed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message("${count} installed headers compile on their own")

# kv_library(<name> DEPS <targets...> [QT_DEPS <targets...>])
#
# Builds the .cpp files of the current folder and its subfolders into <name>.
# Files below a folder named "qt" go into <name>_qt instead, which links Qt
# Widgets; <name> itself stays free of it. A library with no sources yet is an
# INTERFACE library, so later folders can already name it.
function(kv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  set(plain)
  set(qt)
  foreach(src IN LISTS all_sources)
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${src}")
    if(rel MATCHES "(^|/)qt/")
      list(APPEND qt "${src}")
    else()
      list(APPEND plain "${src}")
    endif()
  endforeach()

  if(plain)
    add_library(${name} STATIC ${plain})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  if(qt)
    add_library(${name}_qt STATIC ${qt})
    target_link_libraries(${name}_qt PUBLIC ${name} ${ARG_QT_DEPS} Qt6::Widgets)
  else()
    add_library(${name}_qt INTERFACE)
    target_link_libraries(${name}_qt INTERFACE ${name} ${ARG_QT_DEPS} Qt6::Widgets)
  endif()
endfunction()

# kv_test_folder(<folder> DEPS <targets...> [OWN_PROCESS <files...>] [SERIAL <files...>])
#
# One GoogleTest executable per test folder; CTest discovers its tests and
# labels each with its executable's name (ctest -L kv_shell_tests). Files
# named in OWN_PROCESS (relative to the folder) build into an executable of
# their own instead, kv_<folder>_<file name>, for tests that need a process
# no other test touched first (a switch the browser engine reads once).
# Files named in SERIAL do too, and their tests run while no other test
# runs (they drive a real display and window manager with the pointer, which
# a machine loaded by the other tests can starve).
function(kv_test_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS;OWN_PROCESS;SERIAL" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(targets kv_${folder}_tests)
  set(serial)
  foreach(file IN LISTS ARG_OWN_PROCESS ARG_SERIAL)
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${file}")
    list(REMOVE_ITEM sources "${path}")
    get_filename_component(stem "${file}" NAME_WE)
    add_executable(kv_${folder}_${stem} "${path}")
    list(APPEND targets kv_${folder}_${stem})
    if(file IN_LIST ARG_SERIAL)
      list(APPEND serial kv_${folder}_${stem})
    endif()
  endforeach()
  add_executable(kv_${folder}_tests ${sources})
  foreach(exe IN LISTS targets)
    target_link_libraries(${exe} PRIVATE kv_test_support ${ARG_DEPS})
    # One variable only: the discovery splits a list value into properties of
    # its own (the hidden browser turns its sandbox off itself when root).
    set(run_serial FALSE)
    if(exe IN_LIST serial)
      set(run_serial TRUE)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                 TIMEOUT 600
                 RUN_SERIAL ${run_serial}
                 LABELS ${exe})
  endforeach()
endfunction()

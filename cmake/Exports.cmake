# One list of exports per library: exports/<name>.def. The Windows build uses
# it as the module-definition file; ELF builds get a version script made from
# it, so both platforms export exactly the same names and nothing else.
function(webprep_exports_of def out_var)
  file(STRINGS ${def} lines)
  set(names "")
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "EXPORTS")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

function(webprep_shared_library name objects description)
  set(def ${CMAKE_SOURCE_DIR}/exports/${name}.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  webprep_exports_of(${def} names)
  add_library(${name} SHARED $<TARGET_OBJECTS:${objects}> $<TARGET_OBJECTS:wp_platform>)
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  if(WIN32)
    # Undecorated __stdcall names from the .def file, version resources, and
    # the C and C++ runtimes linked in, so the DLL needs only system DLLs.
    set(WP_LIB ${name})
    set(WP_DESCRIPTION "${description}")
    configure_file(${CMAKE_SOURCE_DIR}/exports/version.rc.in ${CMAKE_BINARY_DIR}/${name}.rc @ONLY)
    target_sources(${name} PRIVATE ${def} ${CMAKE_BINARY_DIR}/${name}.rc)
    set_target_properties(${name} PROPERTIES PREFIX "" RUNTIME_OUTPUT_NAME ${name})
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ "LINKER:--kill-at" "LINKER:--enable-stdcall-fixup")
  else()
    set(script ${CMAKE_BINARY_DIR}/${name}.map)
    list(JOIN names ";\n    " body)
    file(WRITE ${script} "{\n  global:\n    ${body};\n  local:\n    *;\n};\n")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
    # Sanitizer runtimes come with the program, so only plain builds can
    # insist that the library resolves every symbol itself.
    if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
      target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  set(${name}_EXPORTS ${names} PARENT_SCOPE)
endfunction()

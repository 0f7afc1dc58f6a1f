# How BTRON programs are built: freestanding i386 code (i686, x87 floating
# point, no SSE) that sees only the compiler's own headers and the SDK's,
# linked static at a fixed address that stays clear of the host's mappings.

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE BTRON_COMPILER_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

set(BTRON_LOAD_ADDRESS 0x10000000)
set(BTRON_CODE_FLAGS
    -m32 -march=i686 -mfpmath=387 -mno-sse -mno-mmx
    -ffreestanding -fno-exceptions -fno-rtti -fno-stack-protector
    -fno-threadsafe-statics -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns -fno-pie
    -nostdinc "SHELL:-isystem ${BTRON_COMPILER_INCLUDE}")
set(BTRON_LINK_FLAGS
    -m32 -static -nostdlib -no-pie
    -Wl,-Ttext-segment=${BTRON_LOAD_ADDRESS} -Wl,--build-id=none
    -Wl,-z,noexecstack -Wl,-e,_start)

# The runtime library: every unit of platform/, runtime/, memory/ and text/.
add_library(btron STATIC)
target_compile_options(btron PRIVATE ${BTRON_CODE_FLAGS} "SHELL:-isystem ${PROJECT_SOURCE_DIR}/include" -Wall -Wextra)
target_compile_features(btron PRIVATE cxx_std_20)
set_target_properties(btron PROPERTIES POSITION_INDEPENDENT_CODE OFF)

# The start-up object, linked first into every program.
add_library(btron_crt0 OBJECT)
target_compile_options(btron_crt0 PRIVATE ${BTRON_CODE_FLAGS} "SHELL:-isystem ${PROJECT_SOURCE_DIR}/include")

# Writes the compiler driver twice: build/btron-c++ uses the build tree,
# the installed one the installed library and headers.
function(btron_sdk)
  string(JOIN " " code_flags ${BTRON_CODE_FLAGS})
  string(REPLACE "SHELL:" "" code_flags "${code_flags}")
  string(JOIN " " link_flags ${BTRON_LINK_FLAGS})
  set(BTRON_DRIVER_INCLUDE ${PROJECT_SOURCE_DIR}/include)
  set(BTRON_DRIVER_CRT0 "$<TARGET_OBJECTS:btron_crt0>")
  set(BTRON_DRIVER_LIBRARY "$<TARGET_FILE:btron>")
  set(BTRON_DRIVER_CXX ${CMAKE_CXX_COMPILER})
  configure_file(${PROJECT_SOURCE_DIR}/scripts/btron-c++.in ${PROJECT_BINARY_DIR}/btron-c++.gen @ONLY)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/btron-c++ INPUT ${PROJECT_BINARY_DIR}/btron-c++.gen
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  set(BTRON_DRIVER_INCLUDE "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/btron-sdk")
  set(BTRON_DRIVER_CRT0 "\${prefix}/${CMAKE_INSTALL_LIBDIR}/btron/crt0.o")
  set(BTRON_DRIVER_LIBRARY "\${prefix}/${CMAKE_INSTALL_LIBDIR}/btron/libbtron.a")
  configure_file(${PROJECT_SOURCE_DIR}/scripts/btron-c++.in ${PROJECT_BINARY_DIR}/install/btron-c++ @ONLY)

  install(PROGRAMS ${PROJECT_BINARY_DIR}/install/btron-c++ DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS btron ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}/btron)
  install(FILES $<TARGET_OBJECTS:btron_crt0> DESTINATION ${CMAKE_INSTALL_LIBDIR}/btron RENAME crt0.o)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/btron-sdk)
endfunction()

# btron_program(NAME SOURCES src... [OPTIONS flag...])
# Builds ${CMAKE_CURRENT_BINARY_DIR}/NAME with build/btron-c++, as a user
# of the SDK would.  NAME also names a custom target that tests can depend on.
function(btron_program name)
  cmake_parse_arguments(P "" "OUTPUT" "SOURCES;OPTIONS" ${ARGN})
  if(NOT P_OUTPUT)
    set(P_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name})
  endif()
  list(TRANSFORM P_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${PROJECT_BINARY_DIR}/btron-c++ -O2 -Wall -Wextra ${P_OPTIONS} -o ${P_OUTPUT} ${P_SOURCES}
    DEPENDS ${P_SOURCES} btron btron_crt0 ${PROJECT_BINARY_DIR}/btron-c++
    COMMENT "Building BTRON program ${name}" VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${P_OUTPUT})
endfunction()

# Small helpers shared by every folder's CMakeLists.txt.

include(CheckCSourceCompiles)

# Configure fails when OpenSSL was built without SM4: parameters delivered enciphered could not
# be read.
function(tavrel_require_sm4)
    set(CMAKE_REQUIRED_INCLUDES ${OPENSSL_INCLUDE_DIR})
    set(CMAKE_REQUIRED_LIBRARIES OpenSSL::Crypto)
    check_c_source_compiles([=[
        #include <openssl/evp.h>
        #ifdef OPENSSL_NO_SM4
        #error no sm4
        #endif
        int main(void) { return EVP_sm4_ecb() == 0; }
    ]=] TAVREL_OPENSSL_HAS_SM4)
    if(NOT TAVREL_OPENSSL_HAS_SM4)
        message(FATAL_ERROR
            "The OpenSSL found (${OPENSSL_VERSION}) has no SM4 cipher (EVP_sm4_ecb). "
            "Enciphered system parameters need it: install an OpenSSL built with SM4.")
    endif()
endfunction()

# tavrel_core_library(<name> [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [LIBS ...])
# A logic library: QtCore and pzcore only. Registered for the layering check. PUBLIC_LIBS are
# the libraries its headers include; LIBS are linked privately. Product code names the
# encoding of every text (QStringLiteral, u"", QLatin1String): QT_NO_CAST_FROM_ASCII. Tests
# and benchmarks compare with plain literals and go without it.
function(tavrel_core_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_LIBS;LIBS" ${ARGN})
    set(kind STATIC)
    if(ARG_SHARED)
        set(kind SHARED)
    endif()
    set(compiled ${ARG_SOURCES})
    list(FILTER compiled INCLUDE REGEX "\\.cpp$")
    if(NOT compiled)
        # Nothing to compile yet: a header-only interface target keeps dependants building.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE Qt6::Core ${ARG_PUBLIC_LIBS} ${ARG_LIBS})
        return()
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY TAVREL_CORE_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY TAVREL_CORE_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# tavrel_ui_library(<name> [SHARED|STATIC] SOURCES ... [PUBLIC_LIBS ...] [LIBS ...])
# A widget library; PUBLIC_LIBS and LIBS as for tavrel_core_library.
function(tavrel_ui_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC" "" "SOURCES;PUBLIC_LIBS;LIBS" ${ARGN})
    set(kind STATIC)
    if(ARG_SHARED)
        set(kind SHARED)
    endif()
    add_library(${name} ${kind} ${ARG_SOURCES})
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC Qt6::Widgets ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_LIBS})
endfunction()

# tavrel_add_test(<name> SOURCES ... [LIBS ...] [GUI])
# One QtTest executable run by ctest. GUI tests run on the offscreen platform.
function(tavrel_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen")
    if(NOT ARG_GUI)
        # Logic tests must not need a display; a platform plug-in that cannot load proves it.
        set(env "QT_QPA_PLATFORM=none")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env};LC_ALL=C.UTF-8" TIMEOUT 600)
endfunction()

# Walks the link closure of a target and collects every target it reaches.
function(_tavrel_link_closure target out)
    set(seen "")
    set(todo ${target})
    while(todo)
        list(POP_FRONT todo t)
        if(NOT TARGET ${t} OR t IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(aliased ${t} ALIASED_TARGET)
        if(aliased)
            list(APPEND todo ${aliased})
        endif()
        foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(libs ${t} ${prop})
            if(libs)
                foreach(lib IN LISTS libs)
                    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
                    list(APPEND todo ${lib})
                endforeach()
            endif()
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The dependency rule: no logic target reaches QtGui or QtWidgets, and no logic source includes
# a widget or GUI header. Checked at configure time and again by a test.
function(tavrel_check_layering)
    get_property(targets GLOBAL PROPERTY TAVREL_CORE_TARGETS)
    foreach(t IN LISTS targets)
        _tavrel_link_closure(${t} closure)
        foreach(forbidden Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt::Gui Qt::Widgets)
            if(forbidden IN_LIST closure)
                message(FATAL_ERROR "Logic target '${t}' reaches ${forbidden}: core/ code must stay "
                                    "free of widgets and GUI classes.")
            endif()
        endforeach()
    endforeach()
    # The module is loaded by the host, never linked with it.
    if(TARGET pzTavrel)
        _tavrel_link_closure(pzTavrel closure)
        foreach(host_target tavrel-backend tavrel-pgservice tavrel_hostapp)
            if(host_target IN_LIST closure)
                message(FATAL_ERROR "The module pzTavrel links the host's ${host_target}.")
            endif()
        endforeach()
    endif()
    get_property(dirs GLOBAL PROPERTY TAVREL_CORE_DIRS)
    add_test(NAME layering
             COMMAND ${CMAKE_COMMAND} "-DDIRS=${dirs}" "-DROOT=${PROJECT_SOURCE_DIR}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
endfunction()

# tavrel_add_test_folder(TESTS ... LIBS ... [GUI])
# One test per tst_*.cpp file named in TESTS, named after the file.
function(tavrel_add_test_folder)
    cmake_parse_arguments(ARG "GUI" "" "TESTS;LIBS" ${ARGN})
    # A test file left out of the list would silently never run.
    file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(src IN LISTS present)
        if(NOT src IN_LIST ARG_TESTS)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${src} is not in the TESTS of its folder")
        endif()
    endforeach()
    foreach(src IN LISTS ARG_TESTS)
        get_filename_component(name ${src} NAME_WE)
        if(ARG_GUI)
            tavrel_add_test(${name} GUI SOURCES ${src} LIBS ${ARG_LIBS})
        else()
            tavrel_add_test(${name} SOURCES ${src} LIBS ${ARG_LIBS})
        endif()
    endforeach()
endfunction()

# tavrel_add_bench(<name> SOURCES ... [LIBS ...])
# A benchmark program bench_<name>; ctest runs it once with --smoke on a tiny input so that it
# keeps working. Ratios are printed by `./dev bench`, never asserted as times.
function(tavrel_add_bench name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME bench_${name}_smoke COMMAND bench_${name} --smoke)
    set_tests_properties(bench_${name}_smoke PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT 600)
endfunction()

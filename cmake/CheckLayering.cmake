cmake_minimum_required(VERSION 3.25)
# Fails when a source of a logic folder includes a widget or GUI header.
set(bad "")
foreach(dir IN LISTS DIRS)
    file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.cpp)
    foreach(f IN LISTS files)
        file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            if(line MATCHES "(QtWidgets|QtGui|QtPrintSupport)/"
               OR line MATCHES "<Q(Widget|Application|GuiApplication|Painter|Color|Font|FontMetrics|Pixmap|Image|Icon|Action|Menu|MessageBox|Dialog|Clipboard|KeyEvent|MouseEvent|Screen)>")
                list(APPEND bad "${f}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(bad)
    list(JOIN bad "\n" text)
    message(FATAL_ERROR "GUI headers included from logic code:\n${text}")
endif()
list(LENGTH DIRS n)
message(STATUS "layering: ${n} logic folders checked")

# Include paths: the module never includes the host; the host sees of the module only the
# window's interface; a private header (`*_p.h`) is included only beside itself.
if(ROOT)
    set(module_folders shell service framework vnav trade accountsets import)
    file(GLOB_RECURSE all_sources RELATIVE ${ROOT}
        ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/host/*.h ${ROOT}/host/*.cpp
        ${ROOT}/shell/*.h ${ROOT}/shell/*.cpp ${ROOT}/service/*.h ${ROOT}/service/*.cpp
        ${ROOT}/framework/*.h ${ROOT}/framework/*.cpp ${ROOT}/vnav/*.h ${ROOT}/vnav/*.cpp
        ${ROOT}/trade/*.h ${ROOT}/trade/*.cpp ${ROOT}/accountsets/*.h ${ROOT}/accountsets/*.cpp
        ${ROOT}/import/*.h ${ROOT}/import/*.cpp
        ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
        ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
    foreach(f IN LISTS all_sources)
        string(REGEX MATCH "^[^/]+" top "${f}")
        get_filename_component(own_dir "${f}" DIRECTORY)
        file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" inc "${line}")
            if(top IN_LIST module_folders AND inc MATCHES "^host/")
                list(APPEND bad "${f}: the module includes the host: ${inc}")
            endif()
            # The import's file readers (import/core: no widgets, no module state) read the
            # host's reference workbooks too.
            if(top STREQUAL "host" AND inc MATCHES "^(shell|service|framework|vnav|trade|accountsets|import)/"
               AND NOT inc MATCHES "^shell/navigation/" AND NOT inc MATCHES "^import/core/")
                list(APPEND bad "${f}: the host includes the module beyond its interface: ${inc}")
            endif()
            if(inc MATCHES "_p\\.h$" AND inc MATCHES "/")
                get_filename_component(inc_dir "${inc}" DIRECTORY)
                if(NOT inc_dir STREQUAL own_dir)
                    list(APPEND bad "${f}: a private header of another folder: ${inc}")
                endif()
            endif()
        endforeach()
    endforeach()
    if(bad)
        list(JOIN bad "\n" text)
        message(FATAL_ERROR "Include rule broken:\n${text}")
    endif()
endif()

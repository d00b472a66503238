# What a build for Windows adds: the suites run under wine64 when the build is a cross-build from
# Linux (ctest calls wine-run in front of each test program), with a font folder for Qt's
# offscreen platform.
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_HOST_UNIX)
    return()
endif()

find_program(QUINDREL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUINDREL_WINE NAMES wine64 wine)
if(NOT QUINDREL_WINE)
    message(STATUS "wine64 not found: the Windows suites can be built but not run here")
    return()
endif()

# Qt's offscreen platform reads the fonts of one folder: DejaVu and Liberation; the second folder
# has only these, as wine and Proton have no Arial.
set(QUINDREL_FONT_DIR ${PROJECT_BINARY_DIR}/fonts)
set(QUINDREL_FONT_DIR_WITHOUT_ARIAL ${PROJECT_BINARY_DIR}/fonts-without-arial)
file(GLOB fonts /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf)
foreach(folder ${QUINDREL_FONT_DIR} ${QUINDREL_FONT_DIR_WITHOUT_ARIAL})
    file(MAKE_DIRECTORY ${folder})
    foreach(font IN LISTS fonts)
        get_filename_component(name ${font} NAME)
        if(NOT EXISTS ${folder}/${name})
            file(CREATE_LINK ${font} ${folder}/${name} SYMBOLIC)
        endif()
    endforeach()
endforeach()

# Windows has Arial; here Liberation Sans, which has its metrics, stands in under its name.
if(NOT EXISTS ${QUINDREL_FONT_DIR}/Arial-Regular.ttf)
    execute_process(COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/arial-from-liberation.py
                            /usr/share/fonts/truetype/liberation ${QUINDREL_FONT_DIR}
                    RESULT_VARIABLE arial)
    if(NOT arial EQUAL 0)
        message(WARNING "No Arial for the suites under wine (python3-fonttools and fonts-liberation are needed)")
    endif()
endif()

set(QUINDREL_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix CACHE PATH
    "The wine prefix (a Windows of its own) that the suites and the installer's check run in")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE
               @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)

# Wine shows this machine's files as drive Z:. The paths the suites are built with name it, so
# that they lead to the same file whatever drive the working folder is on.
set(QUINDREL_HOST_DRIVE Z:)

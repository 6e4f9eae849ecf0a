# The SVG assets (flags, icons) reach the client as pictures that Qt Gui replays (quindle::VectorArt),
# recorded at build time by a host tool with QtSvg: one asset path on every system, no SVG module in
# the client. The SVG sources stay listed in assets/flags.qrc and assets/icons.qrc; the pictures are
# compiled in under the same names with .qpic for .svg.
include_guard(GLOBAL)

# The tool runs on the build machine. A cross build makes it on its own, with the build machine's
# compiler and Qt, since the target's Qt has no SVG module and its programs would not run here.
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(quindle_picture_tool_dir ${CMAKE_BINARY_DIR}/host-tools/pictures)
    set(quindle_picture_tool ${quindle_picture_tool_dir}/svg_to_picture)
    set(quindle_outline_tool ${quindle_picture_tool_dir}/text_to_outline)
    ExternalProject_Add(quindle_picture_tool
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/pictures
        BINARY_DIR ${quindle_picture_tool_dir}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${quindle_picture_tool} ${quindle_outline_tool})
    set(quindle_picture_tool_depends quindle_picture_tool ${quindle_picture_tool})
    set(quindle_outline_tool_depends quindle_picture_tool ${quindle_outline_tool})
else()
    add_subdirectory(${PROJECT_SOURCE_DIR}/tools/pictures ${CMAKE_BINARY_DIR}/tools/pictures)
    set(quindle_picture_tool $<TARGET_FILE:svg_to_picture>)
    set(quindle_picture_tool_depends svg_to_picture)
    set(quindle_outline_tool $<TARGET_FILE:text_to_outline>)
    set(quindle_outline_tool_depends text_to_outline)
endif()

# quindle_add_pictures(target list...): for each list (flags, icons), the pictures of the SVG files
# assets/<list>.qrc names, compiled into `target` as the resource <list> (Q_INIT_RESOURCE(<list>)).
function(quindle_add_pictures target)
    set(assets ${PROJECT_SOURCE_DIR}/assets)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/pictures)
    foreach(list IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${assets}/${list}.qrc)
        file(STRINGS ${assets}/${list}.qrc entries REGEX "<file>.*\\.svg</file>")
        set(svgs)
        set(sources)
        set(pictures)
        set(qrc_files)
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE ".*<file>(.*)</file>.*" "\\1" relative "${entry}")
            string(REGEX REPLACE "\\.svg$" ".qpic" picture "${relative}")
            list(APPEND svgs ${relative})
            list(APPEND sources ${assets}/${relative})
            list(APPEND pictures ${folder}/${picture})
            string(APPEND qrc_files "        <file>${picture}</file>\n")
        endforeach()
        add_custom_command(OUTPUT ${pictures}
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${quindle_picture_tool} ${assets} ${folder} ${svgs}
            DEPENDS ${quindle_picture_tool_depends} ${sources}
            COMMENT "Recording the ${list} as pictures"
            VERBATIM)
        file(CONFIGURE OUTPUT ${folder}/${list}.qrc
            CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/assets\">\n${qrc_files}    </qresource>\n</RCC>\n")
        qt_add_resources(compiled ${folder}/${list}.qrc)
        target_sources(${target} PRIVATE ${compiled})
    endforeach()
endfunction()

# quindle_add_outlines(target): the texts assets/outlines.txt lists, recorded as outlines in the shipped
# fonts and compiled into `target` as the resource outlines (Q_INIT_RESOURCE(outlines)), the file
# :/assets/outlines/texts.qout.
function(quindle_add_outlines target)
    set(assets ${PROJECT_SOURCE_DIR}/assets)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/outlines)
    file(STRINGS ${assets}/outlines.txt entries REGEX "^[^#].*\\|")
    set(fonts)
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE "\\|.*" "" font "${entry}")
        list(APPEND fonts ${assets}/${font})
    endforeach()
    add_custom_command(OUTPUT ${folder}/outlines/texts.qout
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/outlines
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${quindle_outline_tool} ${assets}
                ${assets}/outlines.txt ${folder}/outlines/texts.qout
        DEPENDS ${quindle_outline_tool_depends} ${assets}/outlines.txt ${fonts}
        COMMENT "Recording the first frame's texts as outlines"
        VERBATIM)
    file(CONFIGURE OUTPUT ${folder}/outlines.qrc
        CONTENT "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/assets\">\n        <file>outlines/texts.qout</file>\n    </qresource>\n</RCC>\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${assets}/outlines.txt)
    qt_add_resources(compiled ${folder}/outlines.qrc)
    target_sources(${target} PRIVATE ${compiled})
endfunction()

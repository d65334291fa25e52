# The GUI libraries: karvelo_gui (the Qt platform, windows and controls, the
# features) and above it karvelo_app (the wiring). Tests link them with a
# scripted platform; the executable adds only main() and resources.

configure_file(online/maker.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/online/maker.h @ONLY)

add_library(karvelo_gui STATIC
    platform/platform.h
    platform/event_wait.h
    platform/running_mark.h
    platform/file_dialog_control.h
    platform/file_dialog_control.cpp
    platform/gbk_text.cpp
    platform/qt_platform.cpp
    ui/code_export_panel.cpp
    ui/comparison_window.cpp
    ui/command_table.cpp
    ui/controls.cpp
    ui/main_window.cpp
    ui/news_banner.cpp
    ui/pictures.cpp
    ui/progress_window.cpp
    ui/songbook_settings_dialog.cpp
    ui/song_list_view.cpp
    ui/window_geometry.cpp
    ui/song_list_model.cpp
    songs/import_command.cpp
    export/code_export.cpp
    export/xls_export.cpp
    export/songbook_export.cpp
    export/progress_export.cpp
    compare/comparison_command.cpp
    online/web_addresses.cpp
    online/help_window.cpp
    online/info_commands.cpp
    online/online_startup.cpp
)
# Waiting for events with a finer clock than the system's window timers; the
# mark of a running program, which the installer looks for (on Windows a named
# mutex, its name the installer's too).
if(WIN32)
    target_sources(karvelo_gui PRIVATE platform/event_wait_windows.cpp platform/running_mark_windows.cpp)
    target_compile_definitions(karvelo_gui PRIVATE KARVELO_RUNNING_MUTEX="${KARVELO_RUNNING_MUTEX}")
else()
    target_sources(karvelo_gui PRIVATE platform/event_wait_posix.cpp platform/running_mark_posix.cpp)
endif()
target_include_directories(karvelo_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(karvelo_gui
    PUBLIC karvelo_core Qt6::Core Qt6::Gui Qt6::Widgets
    PRIVATE Qt6::Network)
target_compile_options(karvelo_gui PRIVATE ${KARVELO_WARNINGS})
# The pictures are drawn as SVG and rendered to PNG at build time, so the
# program needs no SVG support at run time. A cross build (Windows) runs the
# renderer of a host build, found in KARVELO_HOST_TOOLS.
if(CMAKE_CROSSCOMPILING)
    find_program(KARVELO_RENDER_PICTURES render_pictures HINTS ${KARVELO_HOST_TOOLS} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(render_pictures ${KARVELO_RENDER_PICTURES})
else()
    add_executable(render_pictures ${PROJECT_SOURCE_DIR}/tools/render_pictures/render_pictures.cpp)
    target_link_libraries(render_pictures PRIVATE Qt6::Gui Qt6::Svg)
    target_compile_options(render_pictures PRIVATE ${KARVELO_WARNINGS})
    set(render_pictures render_pictures)
endif()
# Every drawing in ui/pictures is a toolbar picture; the names of the drawings
# go into a header, against which the toolbar's table is checked when it is
# compiled.
set(picture_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(GLOB toolbar_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/pictures/*.svg)
list(SORT toolbar_sources)
set(picture_files)
set(drawn_pictures)
foreach(source IN LISTS toolbar_sources)
    get_filename_component(name ${source} NAME_WE)
    list(APPEND picture_files ${picture_dir}/${name}-32.png)
    string(APPEND drawn_pictures "    \"${name}\",\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/ui/drawn_pictures.h CONTENT
"// Made by the build from the drawings in src/ui/pictures.
#pragma once

#include <string_view>

namespace karvelo {

inline constexpr std::string_view kDrawnPictures[] = {
${drawn_pictures}};

}  // namespace karvelo
")
foreach(side 16 32 48 64)
    list(APPEND picture_files ${picture_dir}/karvelo-${side}.png)
endforeach()
add_custom_command(OUTPUT ${picture_files}
    COMMAND ${render_pictures} ${picture_dir} 32 ${toolbar_sources}
    COMMAND ${render_pictures} ${picture_dir} 16,32,48,64 ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/karvelo.svg
    DEPENDS ${toolbar_sources} ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/karvelo.svg ${render_pictures}
    COMMENT "Rendering the pictures")
qt_add_resources(karvelo_gui "karvelo_pictures" PREFIX "/pictures" BASE ${picture_dir} FILES ${picture_files})

# Qt's own texts in simplified Chinese (Debian: qt6-translations-l10n). The
# catalogue is built into the program, so that a copy on any machine has it; a
# cross build takes the build machine's, as the Qt it builds has none.
if(CMAKE_CROSSCOMPILING)
    set(qt_translations "${QT_HOST_PATH}/share/qt6/translations")
else()
    set(qt_translations "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}")
endif()
set(KARVELO_QT_CHINESE "${qt_translations}/qtbase_zh_CN.qm")
if(NOT EXISTS "${KARVELO_QT_CHINESE}")
    message(FATAL_ERROR "Qt's Chinese translation ${KARVELO_QT_CHINESE} is missing "
                        "(Debian: apt-get install qt6-translations-l10n)")
endif()
set_source_files_properties("${KARVELO_QT_CHINESE}" PROPERTIES QT_RESOURCE_ALIAS qtbase_zh_CN.qm)
qt_add_resources(karvelo_gui "karvelo_qt_chinese" PREFIX "/translations" FILES "${KARVELO_QT_CHINESE}")

# The program's wiring, the top layer: it links the layers below, and nothing
# below links it (tests/layers links them without it).
add_library(karvelo_app STATIC app/application.cpp app/qt_startup.cpp)
target_link_libraries(karvelo_app PUBLIC karvelo_gui Qt6::Widgets)
target_compile_options(karvelo_app PRIVATE ${KARVELO_WARNINGS})

qt_add_executable(karvelo WIN32 app/main.cpp)
target_link_libraries(karvelo PRIVATE karvelo_app Qt6::Widgets)
target_compile_options(karvelo PRIVATE ${KARVELO_WARNINGS})
# The icon, the version block and the manifest live in a Windows resource script; it is
# configured everywhere so that its content can be checked on any build host. The icon
# and the version block are the batch tool's too (tools/CMakeLists.txt), with its own
# description.
set(KARVELO_ICON_PATH ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/karvelo.ico)
set(KARVELO_MANIFEST_PATH ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/karvelo.manifest)
set(KARVELO_FILE_DESCRIPTION "KarveloV1.3")
set(KARVELO_VERSION_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo_version.rc)
configure_file(app/resources/version.rc.in ${KARVELO_VERSION_SCRIPT} @ONLY)
configure_file(app/resources/karvelo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo.rc @ONLY)
if(WIN32)
    target_sources(karvelo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo.rc)
    # What the script includes, so that a change to it is compiled in.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo.rc PROPERTIES
        OBJECT_DEPENDS "${KARVELO_VERSION_SCRIPT};${KARVELO_ICON_PATH};${KARVELO_MANIFEST_PATH}")
endif()

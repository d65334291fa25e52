# The GUI library: windows, controls, flows and the Qt platform. Tests link it
# with a scripted platform; the executable adds only main() and resources.

configure_file(app/maker.h.in ${CMAKE_CURRENT_BINARY_DIR}/generated/app/maker.h @ONLY)

add_library(karvelo_gui STATIC
    platform/platform.h
    platform/file_dialog_control.cpp
    platform/qt_platform.cpp
    ui/controls.cpp
    ui/main_window.cpp
    ui/pictures.cpp
    ui/progress_window.cpp
    ui/window_geometry.cpp
    songs/song_list_model.cpp
    songs/import_command.cpp
    export/code_export.cpp
    export/xls_export.cpp
    online/web_addresses.cpp
    online/help_window.cpp
    online/info_commands.cpp
    online/online_startup.cpp
    app/command_table.cpp
    app/application.cpp
    app/qt_startup.cpp
)
target_include_directories(karvelo_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(karvelo_gui
    PUBLIC karvelo_core Qt6::Core Qt6::Gui Qt6::Widgets
    PRIVATE Qt6::Network Qt6::Svg)
target_compile_options(karvelo_gui PRIVATE ${KARVELO_WARNINGS})
qt_add_resources(karvelo_gui "karvelo_pictures" PREFIX "/pictures" BASE ui/pictures FILES
    ui/pictures/import.svg
    ui/pictures/export_excel.svg
    ui/pictures/export_codes.svg
    ui/pictures/help.svg
    ui/pictures/about.svg
    ui/pictures/update.svg
    ui/pictures/exit.svg
)
qt_add_resources(karvelo_gui "karvelo_icon" PREFIX "/pictures" BASE app/resources FILES
    app/resources/karvelo.svg
)

# Qt's own texts in simplified Chinese (Debian: qt6-translations-l10n). The
# catalogue is built into the program, so that a copy on any machine has it.
set(KARVELO_QT_CHINESE "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_zh_CN.qm")
if(NOT EXISTS "${KARVELO_QT_CHINESE}")
    message(FATAL_ERROR "Qt's Chinese translation ${KARVELO_QT_CHINESE} is missing "
                        "(Debian: apt-get install qt6-translations-l10n)")
endif()
set_source_files_properties("${KARVELO_QT_CHINESE}" PROPERTIES QT_RESOURCE_ALIAS qtbase_zh_CN.qm)
qt_add_resources(karvelo_gui "karvelo_qt_chinese" PREFIX "/translations" FILES "${KARVELO_QT_CHINESE}")

qt_add_executable(karvelo WIN32 app/main.cpp)
target_link_libraries(karvelo PRIVATE karvelo_gui Qt6::Widgets)
target_compile_options(karvelo PRIVATE ${KARVELO_WARNINGS})
# The icon and the version block live in a Windows resource script; it is
# configured everywhere so that its content can be checked on any build host.
set(KARVELO_ICON_PATH ${CMAKE_CURRENT_SOURCE_DIR}/app/resources/karvelo.ico)
configure_file(app/resources/karvelo.rc.in ${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo.rc @ONLY)
if(WIN32)
    target_sources(karvelo PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/karvelo.rc)
endif()

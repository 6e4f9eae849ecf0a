# The client as a proper Windows program: no console window, the project's icon, version resources
# and an application manifest (administrator rights, per-monitor DPI awareness, Windows 10 and 11);
# and the rules that install it with everything it needs beside it and pack an installer. Only a
# Windows build is affected; elsewhere this file just defines quindle_windows_resources, which the
# Windows cross build of the native VPN component (tools/wincheck) uses too. Steps: docs/windows.md.
include_guard(GLOBAL)

set(QUINDLE_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)
get_filename_component(QUINDLE_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUINDLE_APP_ICON ${QUINDLE_SOURCE_ROOT}/assets/images/icons/app_icon.ico)

# The product version is the client project's; another project that includes this file reads it
# from the top-level CMakeLists.txt.
if(DEFINED Quindle_VERSION)
    set(QUINDLE_PRODUCT_VERSION ${Quindle_VERSION})
else()
    file(STRINGS ${QUINDLE_SOURCE_ROOT}/CMakeLists.txt quindle_project_line REGEX "^project\\(Quindle VERSION ")
    string(REGEX MATCH "VERSION ([0-9]+(\\.[0-9]+)*)" quindle_version_match "${quindle_project_line}")
    set(QUINDLE_PRODUCT_VERSION ${CMAKE_MATCH_1})
endif()

# quindle_windows_resources(target description): the icon, the version information and the manifest,
# compiled into the target's executable.
function(quindle_windows_resources target description)
    set(parts ${QUINDLE_PRODUCT_VERSION})
    string(REPLACE "." ";" parts "${parts}")
    list(APPEND parts 0 0 0 0)
    list(SUBLIST parts 0 4 parts)
    string(REPLACE ";" "," QUINDLE_RC_VERSION_COMMAS "${parts}")
    set(QUINDLE_RC_VERSION ${QUINDLE_PRODUCT_VERSION})
    set(QUINDLE_RC_NAME ${target})
    set(QUINDLE_RC_DESCRIPTION "${description}")
    set(QUINDLE_RC_ICON ${QUINDLE_APP_ICON})
    set(QUINDLE_RC_MANIFEST ${QUINDLE_WINDOWS_DIR}/quindle.manifest)
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
    configure_file(${QUINDLE_WINDOWS_DIR}/resources.rc.in ${resources} @ONLY)
    set_source_files_properties(${resources} PROPERTIES OBJECT_DEPENDS "${QUINDLE_RC_ICON};${QUINDLE_RC_MANIFEST}")
    target_sources(${target} PRIVATE ${resources})
    if(MSVC)
        # The manifest is among the resources; the linker's own would be a second one.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()

if(NOT WIN32 OR NOT TARGET quindle)
    return()
endif()

enable_language(RC)
set_target_properties(quindle PROPERTIES WIN32_EXECUTABLE ON)
quindle_windows_resources(quindle "Quindle VPN")

# What the drivers run, installed next to quindle.exe: openvpn\ holds openvpn.exe, tapctl.exe, their
# libraries and driver\ovpn-dco.inf with the driver's files; singbox\ holds sing-box.exe.
set(QUINDLE_OPENVPN_DIR "" CACHE PATH "Folder installed as openvpn\\ beside quindle.exe")
set(QUINDLE_SINGBOX_DIR "" CACHE PATH "Folder installed as singbox\\ beside quindle.exe")
foreach(expected openvpn.exe tapctl.exe driver/ovpn-dco.inf)
    if(QUINDLE_OPENVPN_DIR AND NOT EXISTS "${QUINDLE_OPENVPN_DIR}/${expected}")
        message(WARNING "QUINDLE_OPENVPN_DIR has no ${expected}; the OpenVPN transports will not start")
    endif()
endforeach()
if(QUINDLE_SINGBOX_DIR AND NOT EXISTS "${QUINDLE_SINGBOX_DIR}/sing-box.exe")
    message(WARNING "QUINDLE_SINGBOX_DIR has no sing-box.exe; the stealth transports will not start")
endif()

# Everything goes into one folder, the layout the drivers expect.
install(TARGETS quindle RUNTIME DESTINATION .)
if(QUINDLE_OPENVPN_DIR)
    install(DIRECTORY "${QUINDLE_OPENVPN_DIR}/" DESTINATION openvpn)
endif()
if(QUINDLE_SINGBOX_DIR)
    install(DIRECTORY "${QUINDLE_SINGBOX_DIR}/" DESTINATION singbox)
endif()

# The libraries quindle.exe loads, followed from its imports (cmake/windows/bundle.cmake) through the
# folders of the kits the build used: Qt's, QtKeychain's, the compiler's runtime. Qt's plugins are
# loaded by name at run time, so no import leads to them: windeployqt copies them where there is one
# (a Qt installation on Windows); a Qt built from source for a cross build has none, and the plugins
# the client uses are listed here: the window system, the native style, the .ico reader (the tray and
# taskbar icons) and the TLS backend (Schannel).
find_program(QUINDLE_WINDEPLOYQT windeployqt HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" "${QT6_INSTALL_PREFIX}/bin"
    NO_CMAKE_FIND_ROOT_PATH)
set(quindle_library_dirs "${QT6_INSTALL_PREFIX}/bin")
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND quindle_library_dirs "${prefix}/bin")
endforeach()
get_filename_component(quindle_compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
list(APPEND quindle_library_dirs "${quindle_compiler_dir}")
if(CMAKE_CROSSCOMPILING)
    # Debian's mingw-w64 keeps its runtime DLLs beside its libraries.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
        OUTPUT_VARIABLE quindle_runtime_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(quindle_runtime_dir "${quindle_runtime_dll}" DIRECTORY)
    list(APPEND quindle_library_dirs "${quindle_runtime_dir}" "/usr/${QUINDLE_MINGW_PREFIX}/lib")
endif()
set(quindle_bundle_targets "\${CMAKE_INSTALL_PREFIX}/quindle.exe")
if(QUINDLE_WINDEPLOYQT)
    install(CODE "
        execute_process(
            COMMAND \"${QUINDLE_WINDEPLOYQT}\" --no-translations --dir \"\${CMAKE_INSTALL_PREFIX}\"
                    \"\${CMAKE_INSTALL_PREFIX}/quindle.exe\"
            COMMAND_ERROR_IS_FATAL ANY)")
else()
    set(quindle_plugins platforms/qwindows styles/qwindowsvistastyle imageformats/qico tls/qschannelbackend)
    foreach(plugin IN LISTS quindle_plugins)
        get_filename_component(folder ${plugin} DIRECTORY)
        install(FILES "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/${plugin}.dll" DESTINATION ${folder})
        list(APPEND quindle_bundle_targets "\${CMAKE_INSTALL_PREFIX}/${plugin}.dll")
    endforeach()
endif()
# Then the libraries the client and those plugins import, Qt's (when windeployqt has not copied them),
# QtKeychain's and the compiler's runtime.
install(CODE "
    set(QUINDLE_BUNDLE_OBJDUMP \"${CMAKE_OBJDUMP}\")
    set(QUINDLE_BUNDLE_DIRS \"${quindle_library_dirs}\")
    set(QUINDLE_BUNDLE_TARGETS \"${quindle_bundle_targets}\")
    set(QUINDLE_BUNDLE_INTO \"\${CMAKE_INSTALL_PREFIX}\")
    include(\"${QUINDLE_WINDOWS_DIR}/bundle.cmake\")")

# What the drivers expect beside the client, with a note of what goes there, when the build is not
# given the upstream files.
if(NOT QUINDLE_OPENVPN_DIR)
    install(FILES ${QUINDLE_WINDOWS_DIR}/openvpn-README.txt DESTINATION openvpn RENAME README.txt)
endif()
if(NOT QUINDLE_SINGBOX_DIR)
    install(FILES ${QUINDLE_WINDOWS_DIR}/singbox-README.txt DESTINATION singbox RENAME README.txt)
endif()

# The installer. CPack passes variables named CPACK_* on to its scripts.
set(CPACK_PACKAGE_NAME "Quindle")
set(CPACK_PACKAGE_VENDOR "Quindle")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quindle VPN")
set(CPACK_PACKAGE_VERSION ${QUINDLE_PRODUCT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Quindle")
set(CPACK_PACKAGE_EXECUTABLES "quindle" "Quindle")
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_NSIS_PACKAGE_NAME "Quindle")
# A 64-bit installer, so that it runs where only 64-bit programs do and installs into the 64-bit
# Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Quindle")
set(CPACK_NSIS_MUI_ICON ${QUINDLE_APP_ICON})
set(CPACK_NSIS_MUI_UNIICON ${QUINDLE_APP_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME "quindle.exe")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN "quindle.exe")

# Signing, when asked for: -DQUINDLE_SIGN_ARGUMENTS="/a /fd SHA256 /tr <timestamp URL> /td SHA256"
# signs quindle.exe before it is packed and the installer after.
set(QUINDLE_SIGN_ARGUMENTS "" CACHE STRING "signtool sign arguments (certificate, digest, timestamp); empty: no signing")
if(QUINDLE_SIGN_ARGUMENTS)
    find_program(QUINDLE_SIGNTOOL signtool REQUIRED)
    set(CPACK_QUINDLE_SIGNTOOL "${QUINDLE_SIGNTOOL}")
    separate_arguments(CPACK_QUINDLE_SIGN_ARGUMENTS WINDOWS_COMMAND "${QUINDLE_SIGN_ARGUMENTS}")
    set(CPACK_PRE_BUILD_SCRIPTS ${QUINDLE_WINDOWS_DIR}/sign.cmake)
    set(CPACK_POST_BUILD_SCRIPTS ${QUINDLE_WINDOWS_DIR}/sign.cmake)
endif()
include(CPack)

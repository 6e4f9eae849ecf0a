# The native VPN component's code that needs no Qt, shared by the client's build and the Windows
# cross build (tools/wincheck): the decisions, built and tested on every system, and the Windows layer
# that performs them (dialling, connection watching, the filtering platform).

add_library(quindle_nativevpn STATIC
    ${CMAKE_CURRENT_LIST_DIR}/NativeVpnReport.h ${CMAKE_CURRENT_LIST_DIR}/NativeVpnReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KillSwitchPlan.h ${CMAKE_CURRENT_LIST_DIR}/KillSwitchPlan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KillSwitch.h ${CMAKE_CURRENT_LIST_DIR}/KillSwitch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeVpnSession.h ${CMAKE_CURRENT_LIST_DIR}/NativeVpnSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeVpnHost.h
)
target_include_directories(quindle_nativevpn PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_features(quindle_nativevpn PUBLIC cxx_std_20)
if(TARGET quindle_options)
    target_link_libraries(quindle_nativevpn PRIVATE quindle_options)
endif()
if(MSVC)
    # The log lines carry typographic characters.
    target_compile_options(quindle_nativevpn PRIVATE /utf-8)
endif()

if(WIN32)
    add_library(quindle_winvpn STATIC
        ${CMAKE_CURRENT_LIST_DIR}/win/WfpConstants.h
        ${CMAKE_CURRENT_LIST_DIR}/win/WinText.h ${CMAKE_CURRENT_LIST_DIR}/win/WinText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/win/SerialWorker.h ${CMAKE_CURRENT_LIST_DIR}/win/SerialWorker.cpp
        ${CMAKE_CURRENT_LIST_DIR}/win/RasDialer.h ${CMAKE_CURRENT_LIST_DIR}/win/RasDialer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/win/WfpFilterEngine.h ${CMAKE_CURRENT_LIST_DIR}/win/WfpFilterEngine.cpp
        ${CMAKE_CURRENT_LIST_DIR}/win/WinVpnHost.h ${CMAKE_CURRENT_LIST_DIR}/win/WinVpnHost.cpp
    )
    target_link_libraries(quindle_winvpn PUBLIC quindle_nativevpn PRIVATE rasapi32 fwpuclnt iphlpapi)
    target_compile_definitions(quindle_winvpn PRIVATE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    if(TARGET quindle_options)
        target_link_libraries(quindle_winvpn PRIVATE quindle_options)
    endif()
    if(MSVC)
        target_compile_options(quindle_winvpn PRIVATE /utf-8)
    endif()
endif()

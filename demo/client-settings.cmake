# Initial cache of the demo client build (cmake -C demo/client-settings.cmake): the client's four
# service addresses are the demo service's. Nothing read at run time can point a build elsewhere.
include(${CMAKE_CURRENT_LIST_DIR}/addresses.cmake)
set(QUINDLE_WEB_ORIGIN "${QUINDLE_DEMO_WEB_ORIGIN}" CACHE STRING "The service's web origin")
set(QUINDLE_API_ORIGIN "${QUINDLE_DEMO_API_ORIGIN}" CACHE STRING "The backend API origin")
set(QUINDLE_PUBLIC_IP_URL "${QUINDLE_DEMO_PUBLIC_IP_URL}" CACHE STRING "Public-IP lookup address")
set(QUINDLE_PROBE_URL "${QUINDLE_DEMO_PROBE_URL}" CACHE STRING "Connectivity-probe URL")
set(QUINDLE_BUILD_TESTS OFF CACHE BOOL "Build the test suite")
set(QUINDLE_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")

# Run by CPack (see cmake/Windows.cmake): before packing it signs the staged quindle.exe, after
# packing the installers it made. Third-party programs beside it arrive signed by their publishers.
if(CPACK_PACKAGE_FILES)
    set(unsigned "")
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        if(package MATCHES "\\.exe$")
            list(APPEND unsigned "${package}")
        endif()
    endforeach()
else()
    file(GLOB_RECURSE unsigned "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/quindle.exe")
endif()
foreach(file IN LISTS unsigned)
    execute_process(COMMAND "${CPACK_QUINDLE_SIGNTOOL}" sign ${CPACK_QUINDLE_SIGN_ARGUMENTS} "${file}"
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# cmake --install <build> --prefix DIR lays out a program folder: the player and the updater with
# their files side by side in DIR (they find them beside their executables), the updater's
# settings file tosk.ini and its working folders update/ and backup/. No test program, test
# service or benchmark goes there, nor the publisher's command.
set(ZELMORA_BIN_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# A program folder without Ruffle plays no Flash animation: the installation stops before it
# lays out anything rather than install one.
install(CODE "
    if(NOT EXISTS \"${ZELMORA_BIN_DIR}/ruffle/ruffle.js\")
        message(FATAL_ERROR \"Ruffle is missing from ${ZELMORA_BIN_DIR}/ruffle: run \"
                            \"tools/setup.sh in ${CMAKE_SOURCE_DIR} (it installs Ruffle into \"
                            \"node_modules/), build again, then install. Nothing was installed.\")
    endif()
")

install(TARGETS zelmora zelmora-update RUNTIME DESTINATION .)
install(FILES ${ZELMORA_BIN_DIR}/message1.html DESTINATION .)
if(TARGET swfgen)
    install(FILES ${ZELMORA_BIN_DIR}/zelmora.swf DESTINATION .)
endif()
# The Flash host page and Ruffle, as platform/ copies them beside the executables.
install(DIRECTORY ${ZELMORA_BIN_DIR}/ruffle DESTINATION .)

# The updater creates no folder: they come with the installation.
install(DIRECTORY DESTINATION update)
install(DIRECTORY DESTINATION backup)

# tosk.ini names the configured update server, and the player as the program to start after an
# update by its absolute path: the updater hands exe to the shell as written. The prefix is
# known only at install time, so the file is written then.
install(CODE "
    set(tosk_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    message(STATUS \"Writing: \${tosk_dir}/tosk.ini\")
    file(WRITE \"\${tosk_dir}/tosk.ini\"
         \"[tosk]\\r\\nSubSys=zelmora\\r\\nexe=\${CMAKE_INSTALL_PREFIX}/zelmora\\r\\n\"
         \"[update]\\r\\n${ZELMORA_UPDATE_SERVER_NAME}=${ZELMORA_UPDATE_SERVER}\\r\\n\")
")

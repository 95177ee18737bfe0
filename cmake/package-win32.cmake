# The Windows download (make package-win32): pciview.exe, a README for Windows users and the licence in one zip.

# Windows' own line ends, so that Notepad shows the texts as written.
function(pciview_text_for_windows source destination)
  file(READ ${source} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
endfunction()
pciview_text_for_windows(${PROJECT_SOURCE_DIR}/packaging/README-win32.txt ${CMAKE_BINARY_DIR}/README.txt)
pciview_text_for_windows(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/README-win32.txt ${PROJECT_SOURCE_DIR}/LICENSE)

install(TARGETS pciview RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PCIVIEW_WINDOWS_FLAVOUR win64)
else()
  set(PCIVIEW_WINDOWS_FLAVOUR win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pciview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(zip_name pciview-${PROJECT_VERSION}-${PCIVIEW_WINDOWS_FLAVOUR})
set(CPACK_PACKAGE_FILE_NAME ${zip_name})
include(CPack)

# The zip as built: its files, and the version Windows will show for the
# program in it. The 32-bit program is the one shipped.
if(BUILD_TESTING AND PCIVIEW_WINDOWS_FLAVOUR STREQUAL win32)
  add_test(NAME zip_contents_and_version
    COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/check_zip.sh
            ${CMAKE_BINARY_DIR}/${zip_name}.zip $<TARGET_FILE:pciview> ${PROJECT_VERSION})
endif()

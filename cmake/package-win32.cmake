# The Windows download (make package-win32): pciview.exe, a README for Windows users, the licence, and the PCI ID database with its licence in one zip.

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

# Debian's pci.ids goes beside the exe, where the window looks for it, as it
# is: the file is GPL-2.0-or-later or BSD-3-Clause, and the zip takes it under
# BSD-3-Clause, whose text (with the copyright lines) is taken from Debian's
# copyright file of the package.
set(PCIVIEW_PCI_IDS /usr/share/misc/pci.ids)
set(PCIVIEW_PCI_IDS_COPYRIGHT /usr/share/doc/pci.ids/copyright)
if(NOT EXISTS ${PCIVIEW_PCI_IDS} OR NOT EXISTS ${PCIVIEW_PCI_IDS_COPYRIGHT})
  message(FATAL_ERROR "The Windows zip carries Debian's pci.ids: install the package pci.ids (scripts/deps.sh win)")
endif()
file(READ ${PCIVIEW_PCI_IDS_COPYRIGHT} copyright)
string(REGEX MATCH "\nCopyright:\n(( [^\n]*\n)+)" _ "${copyright}")
set(holders "${CMAKE_MATCH_1}")
string(REGEX MATCH "\nLicense: BSD-3-clause\n(( [^\n]*\n)+)" _ "${copyright}")
set(bsd "${CMAKE_MATCH_1}")
if(holders STREQUAL "" OR bsd STREQUAL "")
  message(FATAL_ERROR "${PCIVIEW_PCI_IDS_COPYRIGHT}: no copyright lines or BSD-3-clause text found")
endif()
foreach(part holders bsd)
  string(REGEX REPLACE "(^|\n) [.]\n" "\\1\n" ${part} "${${part}}")
  string(REGEX REPLACE "(^|\n) " "\\1" ${part} "${${part}}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/pci.ids-LICENSE.in
"pci.ids, the PCI ID database (https://pci-ids.ucw.cz/), as Debian's package pci.ids ships it.
It is available under GPL-2.0-or-later or the 3-clause BSD licence; pciview
distributes it under the 3-clause BSD licence below.

${holders}
${bsd}")
pciview_text_for_windows(${CMAKE_BINARY_DIR}/pci.ids-LICENSE.in ${CMAKE_BINARY_DIR}/pci.ids-LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PCIVIEW_PCI_IDS} ${PCIVIEW_PCI_IDS_COPYRIGHT})

install(TARGETS pciview RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt ${PCIVIEW_PCI_IDS}
              ${CMAKE_BINARY_DIR}/pci.ids-LICENSE.txt DESTINATION .)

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
            ${CMAKE_BINARY_DIR}/${zip_name}.zip $<TARGET_FILE:pciview> ${PROJECT_VERSION} ${PCIVIEW_PCI_IDS})
  set_tests_properties(zip_contents_and_version PROPERTIES LABELS win32)
endif()

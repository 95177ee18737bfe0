# Install rules for the Linux programs and the Debian package that make package builds from them.
set(PCIVIEW_HOMEPAGE "https://pciview.example.org" CACHE STRING
    "The project's web site: the package's Homepage and the AppStream screenshot's folder")
set(PCIVIEW_MAINTAINER "pciview maintainers <maintainers@users.noreply.c-seed-86d29bee.example>")
set(PCIVIEW_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pciview)

# Debian's copyright file carries LICENSE's terms word for word.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
list(SUBLIST license_lines 3 -1 license_lines)   # after "MIT License", the blank and the copyright line
set(PCIVIEW_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    set(line ".")
  endif()
  string(APPEND PCIVIEW_LICENSE_TEXT " ${line}\n")
endforeach()
string(REGEX REPLACE "^ \\.\n" "" PCIVIEW_LICENSE_TEXT "${PCIVIEW_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" PCIVIEW_LICENSE_TEXT "${PCIVIEW_LICENSE_TEXT}")

set(data ${CMAKE_CURRENT_BINARY_DIR}/data)
configure_file(packaging/copyright.in ${data}/copyright @ONLY)
configure_file(data/org.pciview.pciview.metainfo.xml.in ${data}/org.pciview.pciview.metainfo.xml @ONLY)
configure_file(man/pciview.1.in ${data}/pciview.1 @ONLY)
configure_file(man/pcitable.1.in ${data}/pcitable.1 @ONLY)

# The desktop's icons, drawn by the same script as the window's own; Debian
# wants its manual pages and changelog compressed, without time stamps.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GZIP gzip REQUIRED)
set(icon_script ${PROJECT_SOURCE_DIR}/viewer/qt/make_icon.py)
# The theme's icons below its folder, as make_icon.py --theme draws them.
set(icons 32x32/apps/pciview.png 64x64/apps/pciview.png 128x128/apps/pciview.png 256x256/apps/pciview.png
    scalable/apps/pciview.svg)
list(TRANSFORM icons PREPEND ${data}/icons/ OUTPUT_VARIABLE icon_files)
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${Python3_EXECUTABLE} ${icon_script} --theme ${data}/icons
  DEPENDS ${icon_script} VERBATIM)
set(gzipped)
foreach(source ${data}/pciview.1 ${data}/pcitable.1 ${PROJECT_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${data}/${name}.gz
    COMMAND ${GZIP} -9nc ${source} > ${data}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND gzipped ${data}/${name}.gz)
endforeach()
add_custom_target(pciview_data ALL DEPENDS ${icon_files} ${gzipped})

# Every symbol bound at start, so that the loader can make the whole GOT
# read-only (relro): the programs run as root.
foreach(program pciview pcitable pciview-helper)
  target_link_options(${program} PRIVATE -Wl,-z,now)
endforeach()

install(TARGETS pciview pcitable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/pciview.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data}/org.pciview.pciview.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${data}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${data}/pciview.1.gz ${data}/pcitable.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${data}/copyright ${data}/changelog.gz DESTINATION ${PCIVIEW_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME pciview)

# Every file the package holds, for the tests of the package.
list(TRANSFORM icons PREPEND ${CMAKE_INSTALL_DATADIR}/icons/hicolor/ OUTPUT_VARIABLE installed_icons)
set(PCIVIEW_PACKAGE_FILES
  ${CMAKE_INSTALL_BINDIR}/pciview
  ${CMAKE_INSTALL_BINDIR}/pcitable
  ${CMAKE_INSTALL_LIBEXECDIR}/pciview/pciview-helper
  ${CMAKE_INSTALL_DATADIR}/polkit-1/actions/org.pciview.helper.policy
  ${CMAKE_INSTALL_DATADIR}/applications/pciview.desktop
  ${CMAKE_INSTALL_DATADIR}/metainfo/org.pciview.pciview.metainfo.xml
  ${installed_icons}
  ${CMAKE_INSTALL_MANDIR}/man1/pciview.1.gz
  ${CMAKE_INSTALL_MANDIR}/man1/pcitable.1.gz
  ${PCIVIEW_DOCDIR}/copyright
  ${PCIVIEW_DOCDIR}/changelog.gz
  ${CMAKE_INSTALL_DATADIR}/lintian/overrides/pciview)
list(TRANSFORM PCIVIEW_PACKAGE_FILES PREPEND ${CMAKE_INSTALL_PREFIX}/)
list(SORT PCIVIEW_PACKAGE_FILES)
string(REPLACE ";" "\n" package_files "${PCIVIEW_PACKAGE_FILES}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package-files.txt "${package_files}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pciview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The paths compiled into the programs and the polkit action (the helper's)
# are those of the install prefix, so the package must use the same one:
# make configures /usr, where Debian's packages live.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT "${PCIVIEW_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PCIVIEW_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec starts the privileged helper for a desktop user; run as root the
# programs need neither it nor a polkit agent. The menu's captions are
# Chinese characters, drawn with this font where no other CJK face is.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, fonts-wqy-microhei")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "view the configuration space of one PCI function")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "pciview shows the 256 configuration bytes of one PCI function as a
16 by 16 table of hexadecimal values: type a bus, a device and a function
number and press FRESH. Selecting a cell shows its offset.

The package also holds pcitable, which prints the same table as text for
scripts and remote shells. Both read PCI domain 0 through the kernel's
sysfs interface.")
include(CPack)

# The version the package and the man pages carry is the one pcitable prints.
if(BUILD_TESTING)
  add_test(NAME pcitable_version
    COMMAND sh -c "out=$('$<TARGET_FILE:pcitable>' --version) && echo \"$out\" && [ \"$out\" = 'pcitable ${PROJECT_VERSION}' ]")
endif()

# The package's tests; make test builds the package first (make package).
# Builds that make no package (the sanitizers') turn them off.
option(PCIVIEW_PACKAGE_TESTS "Test the Debian package this tree builds" ON)
if(BUILD_TESTING AND PCIVIEW_PACKAGE_TESTS)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(deb ${CMAKE_BINARY_DIR}/${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${deb_arch}.deb)
  set(tests ${PROJECT_SOURCE_DIR}/tests/package)
  add_test(NAME package_checks COMMAND ${tests}/check_package.sh ${deb} ${CMAKE_CURRENT_BINARY_DIR}/package-files.txt)
  add_test(NAME package_installs
    COMMAND ${tests}/install_package.sh ${deb} ${CMAKE_CURRENT_BINARY_DIR}/package-files.txt ${PROJECT_VERSION})
  # It may wait for the package lock while another install runs.
  set_tests_properties(package_installs PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
  # The window's icon in the tree is the one the script draws, so the theme's icons match it.
  add_test(NAME window_icon_drawn_by_script
    COMMAND sh -c "'${Python3_EXECUTABLE}' '${icon_script}' --xpm - | diff -u '${PROJECT_SOURCE_DIR}/viewer/qt/pciview_icon.xpm' -")
endif()

# Install rules for the Linux programs and the two Debian packages that make package builds from them:
# pcitable (the text tool and the root helper, no toolkit) and pciview (the window, which needs pcitable).
set(PCIVIEW_HOMEPAGE "https://pciview.example.org" CACHE STRING
    "The project's web site: the package's Homepage and the AppStream screenshot's folder")
set(PCIVIEW_MAINTAINER "pciview maintainers <maintainers@users.noreply.c-seed-86d29bee.example>")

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

# Each package has its own documentation folder with the copyright file and
# the changelog, and its own lintian overrides, as Debian asks.
install(TARGETS pcitable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pcitable)
install(FILES ${data}/pcitable.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT pcitable)
install(TARGETS pciview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT pciview)
install(FILES data/pciview.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT pciview)
install(FILES ${data}/org.pciview.pciview.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT pciview)
install(DIRECTORY ${data}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT pciview)
install(FILES ${data}/pciview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT pciview)
foreach(package pcitable pciview)
  install(FILES ${data}/copyright ${data}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${package})
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${package} COMPONENT ${package})
endforeach()

# Every file each package holds, for the tests of the packages:
# package-files-pcitable.txt and package-files-pciview.txt.
list(TRANSFORM icons PREPEND ${CMAKE_INSTALL_DATADIR}/icons/hicolor/ OUTPUT_VARIABLE installed_icons)
set(PCIVIEW_PACKAGE_FILES_pcitable
  ${CMAKE_INSTALL_BINDIR}/pcitable
  ${CMAKE_INSTALL_LIBEXECDIR}/pciview/pciview-helper
  ${CMAKE_INSTALL_DATADIR}/polkit-1/actions/org.pciview.helper.policy
  ${CMAKE_INSTALL_MANDIR}/man1/pcitable.1.gz)
set(PCIVIEW_PACKAGE_FILES_pciview
  ${CMAKE_INSTALL_BINDIR}/pciview
  ${CMAKE_INSTALL_DATADIR}/applications/pciview.desktop
  ${CMAKE_INSTALL_DATADIR}/metainfo/org.pciview.pciview.metainfo.xml
  ${installed_icons}
  ${CMAKE_INSTALL_MANDIR}/man1/pciview.1.gz)
foreach(package pcitable pciview)
  set(files ${PCIVIEW_PACKAGE_FILES_${package}}
    ${CMAKE_INSTALL_DATADIR}/doc/${package}/copyright
    ${CMAKE_INSTALL_DATADIR}/doc/${package}/changelog.gz
    ${CMAKE_INSTALL_DATADIR}/lintian/overrides/${package})
  list(TRANSFORM files PREPEND ${CMAKE_INSTALL_PREFIX}/)
  list(SORT files)
  string(REPLACE ";" "\n" files "${files}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/package-files-${package}.txt "${files}\n")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pciview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL pcitable pciview)
# A file installed without COMPONENT would be in neither package.
get_cmake_property(installed_components COMPONENTS)
list(REMOVE_ITEM installed_components ${CPACK_COMPONENTS_ALL})
if(installed_components)
  message(FATAL_ERROR "Install rules of component(s) ${installed_components}: give each COMPONENT pcitable or pciview")
endif()
set(CPACK_DEBIAN_PCITABLE_PACKAGE_NAME pcitable)
set(CPACK_DEBIAN_PCIVIEW_PACKAGE_NAME pciview)
# Both are built from the one source, whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE pciview)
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
# The libraries each package's programs link (libc, libstdc++ and libkmod,
# for lspci's Kernel modules line, for pcitable; Qt for the window) come from
# dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# pkexec starts the privileged helper for a desktop user; run as root the
# programs need neither it nor a polkit agent. pci.ids gives the vendor and
# device names; without it the table is the same and the names are numbers,
# as lspci shows them, so it is recommended (apt installs it by default)
# rather than required.
set(CPACK_DEBIAN_PCITABLE_PACKAGE_RECOMMENDS "pkexec, pci.ids")
set(CPACK_DEBIAN_PCITABLE_DESCRIPTION "print the configuration space of one PCI function as a table
pcitable prints the 256 configuration bytes of one PCI function as a
16 by 16 table of hexadecimal values, for scripts and remote shells. It
reads every PCI domain through the kernel's sysfs interface; started by a user
other than root, it asks polkit once for a small helper that opens the
function's configuration file read-only.

The window that shows the same table is in the package pciview.")
# The window reads through pcitable's helper, so it needs the pcitable of
# its own build. The menu's captions are Chinese characters, drawn with
# this font where no other CJK face is.
set(CPACK_DEBIAN_PCIVIEW_PACKAGE_DEPENDS "pcitable (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PCIVIEW_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_PCIVIEW_DESCRIPTION "view the configuration space of one PCI function
pciview shows the 256 configuration bytes of one PCI function as a
16 by 16 table of hexadecimal values in a window: type a bus, a device
and a function number and press FRESH. Selecting a cell shows its offset.

The text tool pcitable, in the package of its name, prints the same
table.")
include(CPack)

# The version the package and the man pages carry is the one pcitable prints.
if(BUILD_TESTING)
  add_test(NAME pcitable_version
    COMMAND sh -c "out=$('$<TARGET_FILE:pcitable>' --version) && echo \"$out\" && [ \"$out\" = 'pcitable ${PROJECT_VERSION}' ]")
  set_tests_properties(pcitable_version PROPERTIES LABELS cli)
endif()

# The packages' tests; make test builds the packages of its tree first.
# Builds that make no package (the sanitizers') turn them off.
option(PCIVIEW_PACKAGE_TESTS "Test the Debian packages this tree builds" ON)
if(BUILD_TESTING AND PCIVIEW_PACKAGE_TESTS)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(tests ${PROJECT_SOURCE_DIR}/tests/package)
  set(install_arguments)
  foreach(package pcitable pciview)
    set(deb ${CMAKE_BINARY_DIR}/${package}_${PROJECT_VERSION}_${deb_arch}.deb)
    set(files ${CMAKE_CURRENT_BINARY_DIR}/package-files-${package}.txt)
    add_test(NAME package_checks_${package} COMMAND ${tests}/check_package.sh ${deb} ${files} ${PROJECT_VERSION})
    list(APPEND install_arguments ${deb} ${files})
  endforeach()
  add_test(NAME package_installs COMMAND ${tests}/install_package.sh ${PROJECT_VERSION} ${install_arguments})
  # Where pciview or pcitable is installed already it skips with its reason.
  add_test(NAME package_installs_skips_when_installed
    COMMAND ${tests}/skips_when_installed.sh ${tests}/install_package.sh ${PROJECT_VERSION} ${install_arguments})
  # Both may wait for the package lock while another install runs.
  set_tests_properties(package_installs package_installs_skips_when_installed PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 1200 RESOURCE_LOCK pciview_package_install)
  set_tests_properties(package_checks_pcitable package_checks_pciview package_installs
    package_installs_skips_when_installed PROPERTIES LABELS system)
  # The window's icon in the tree is the one the script draws, so the theme's icons match it.
  add_test(NAME window_icon_drawn_by_script
    COMMAND sh -c "'${Python3_EXECUTABLE}' '${icon_script}' --xpm - | diff -u '${PROJECT_SOURCE_DIR}/viewer/qt/pciview_icon.xpm' -")
  set_tests_properties(window_icon_drawn_by_script PROPERTIES LABELS unit)
endif()

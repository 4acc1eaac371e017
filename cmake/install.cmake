# Install rules and the Debian package of gradpack.
#
# Included by the top CMakeLists.txt after the gradpack target is defined.
#   cmake --install BUILD [--prefix DIR]   installs the program, the results
#                                          module where python3 imports it,
#                                          the module file, the manual page
#                                          and the README
#   cpack -G DEB  (in BUILD), or
#   cmake --build BUILD --target package   builds gradpack_VERSION_ARCH.deb
include(GNUInstallDirs)

# The program.
install(TARGETS gradpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page, its footer given the project version, compressed at build
# time when gzip is at hand (-n keeps the name and time stamp out, so the
# result depends on the page alone).
set(gradpack_manpage_source ${PROJECT_SOURCE_DIR}/doc/gradpack.1.in)
set(gradpack_manpage ${PROJECT_BINARY_DIR}/doc/gradpack.1)
configure_file(${gradpack_manpage_source} ${gradpack_manpage} @ONLY)
find_program(GRADPACK_GZIP gzip)
if(GRADPACK_GZIP)
  set(gradpack_manpage_gz ${PROJECT_BINARY_DIR}/doc/gradpack.1.gz)
  set(gradpack_gzip_script ${PROJECT_BINARY_DIR}/doc/gzip-manpage.cmake)
  file(WRITE ${gradpack_gzip_script}
    "execute_process(COMMAND \"\${GZIP}\" -9 -n -c INPUT_FILE \"\${IN}\" OUTPUT_FILE \"\${OUT}\"\n"
    "                RESULT_VARIABLE status)\n"
    "if(NOT status EQUAL 0)\n"
    "  file(REMOVE \"\${OUT}\")\n"
    "  message(FATAL_ERROR \"gzip of \${IN} failed: \${status}\")\n"
    "endif()\n")
  add_custom_command(
    OUTPUT ${gradpack_manpage_gz}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${GRADPACK_GZIP} -DIN=${gradpack_manpage}
            -DOUT=${gradpack_manpage_gz} -P ${gradpack_gzip_script}
    DEPENDS ${gradpack_manpage} ${gradpack_gzip_script}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(gradpack_manpage ALL DEPENDS ${gradpack_manpage_gz})
  # Every build of the program makes the page it installs, also one that
  # asks for a single target (the example preset, the static program).
  add_dependencies(gradpack gradpack_manpage)
  install(FILES ${gradpack_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${gradpack_manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The user's README (the contributor's guide stays with the sources).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Python module that reads results files back goes where the target's
# python3 imports modules under the prefix (Debian's /usr/bin/python3 under
# /usr/local: lib/python3.X/dist-packages), the folder taken from its
# sys.path at configure time; the Debian package puts it where the system's
# python3 looks for Debian's own (lib/python3/dist-packages). cpack reads its
# project configuration file (below) before each generator installs the
# tree, in the same process, which is how the package's generator says
# where the module goes.
if(EXISTS /usr/bin/python3)
  set(gradpack_default_python /usr/bin/python3)
else()
  find_program(gradpack_default_python python3)
endif()
set(GRADPACK_PYTHON "${gradpack_default_python}" CACHE FILEPATH
  "The python3 whose module folder under the prefix takes the results module")
if(GRADPACK_PYTHON)
  execute_process(COMMAND ${GRADPACK_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/python_module_dir.py ${CMAKE_INSTALL_PREFIX}
                  OUTPUT_VARIABLE gradpack_python_module_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE gradpack_python_status)
endif()
if(NOT gradpack_python_module_dir OR NOT gradpack_python_status EQUAL 0)
  # Asked again at install time, when python3 may have come since.
  set(gradpack_python_module_dir "")
  message(STATUS "No python3 to ask for its module folder: asked again at install time")
else()
  message(STATUS "The results module goes to ${CMAKE_INSTALL_PREFIX}/${gradpack_python_module_dir}")
endif()
set(GRADPACK_PYTHON_MODULE_DIR "${gradpack_python_module_dir}")
set(gradpack_python_module ${PROJECT_SOURCE_DIR}/python/gradpack_results.py)

# The module file for Environment Modules and Lmod: PATH, MANPATH and the
# results module's folder on PYTHONPATH, the prefix written in at install
# time (cmake --install --prefix included); the relocatable archive's finds
# its prefix from where it lies.
set(gradpack_modulefile_template ${PROJECT_SOURCE_DIR}/cmake/modulefile.tcl.in)
install(CODE "
  if(DEFINED ENV{GRADPACK_PYTHON_MODULE_DIR})
    set(gradpack_module_dir \"\$ENV{GRADPACK_PYTHON_MODULE_DIR}\")
  else()
    set(gradpack_module_dir \"${GRADPACK_PYTHON_MODULE_DIR}\")
  endif()
  if(NOT gradpack_module_dir)
    find_program(gradpack_python NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT gradpack_python)
      find_program(gradpack_python python3)
    endif()
    if(gradpack_python)
      execute_process(COMMAND \"\${gradpack_python}\" \"${PROJECT_SOURCE_DIR}/cmake/python_module_dir.py\" \"\${CMAKE_INSTALL_PREFIX}\"
                      OUTPUT_VARIABLE gradpack_module_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT gradpack_module_dir)
      set(gradpack_module_dir lib/python3/site-packages)
    endif()
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${gradpack_module_dir}\"
       TYPE FILE FILES \"${gradpack_python_module}\")
  if(DEFINED ENV{GRADPACK_RELOCATABLE})
    set(gradpack_prefix_line \"set prefix [file dirname [file dirname [file dirname [file dirname [file normalize [info script]]]]]]\")
  else()
    set(gradpack_prefix_line \"set prefix {\${CMAKE_INSTALL_PREFIX}}\")
  endif()
  file(READ \"${gradpack_modulefile_template}\" gradpack_modulefile)
  string(REPLACE @VERSION@ \"${PROJECT_VERSION}\" gradpack_modulefile \"\${gradpack_modulefile}\")
  string(REPLACE @PREFIX_LINE@ \"\${gradpack_prefix_line}\" gradpack_modulefile \"\${gradpack_modulefile}\")
  string(REPLACE @PYTHON_MODULE_DIR@ \"\${gradpack_module_dir}\" gradpack_modulefile \"\${gradpack_modulefile}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/modulefile/${PROJECT_VERSION}\" \"\${gradpack_modulefile}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/modulefiles/gradpack\"
       TYPE FILE FILES \"${PROJECT_BINARY_DIR}/modulefile/${PROJECT_VERSION}\")")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gradpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "gradpack developers")
set(CPACK_PACKAGE_CONTACT "gradpack developers <gradpack@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "gradpack developers <gradpack@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts energies, gradients and Hessians into fixed-width results files")
set(CPACK_PACKAGE_DESCRIPTION
  "gradpack is run by a calling program after an energy-and-derivative
calculation. It reads the total energy and the Cartesian gradient from
mol.engrad and, for second derivatives, the Hessian from mol.hess, and
writes them into one results file of 20-character fields: the energy
record, one gradient record per atom and, for second derivatives, zero
polarizability and dipole-derivative records followed by the lower
triangle of the Hessian. Every failure ends the run with a diagnostic on
standard error and the failure's number as exit status.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The results module and the manual page need these; the program does not.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3, python3-numpy, man-db")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

find_program(GRADPACK_DPKG dpkg)
# dpkg names this machine's architecture, not a cross build's.
if(GRADPACK_DPKG AND NOT CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${GRADPACK_DPKG} --print-architecture
                  OUTPUT_VARIABLE gradpack_deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE gradpack_dpkg_status ERROR_QUIET)
endif()
if(NOT gradpack_deb_arch OR NOT gradpack_dpkg_status EQUAL 0)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(gradpack_deb_arch amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(gradpack_deb_arch arm64)
  else()
    set(gradpack_deb_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${gradpack_deb_arch})

# Dependencies from the libraries the binary links against, worked out by
# dpkg-shlibdeps (package dpkg-dev); without it, the usual three by name.
find_program(GRADPACK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(GRADPACK_STATIC)
  # Nothing to depend on.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(GRADPACK_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Read by cpack before each generator installs the tree: the Debian package
# puts the results module in the system python3's module path.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package-config.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
  "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
  "  set(ENV{GRADPACK_PYTHON_MODULE_DIR} lib/python3/dist-packages)\n"
  "else()\n"
  "  unset(ENV{GRADPACK_PYTHON_MODULE_DIR})\n"
  "endif()\n")

# The statically linked build also comes as a plain archive (program and
# results module, manual page, documents) to unpack on any Linux machine of
# its architecture: NAME/bin/gradpack, the module in NAME/lib/python3.X/...,
# NAME/share/modulefiles/gradpack (a module file that finds its prefix from
# where it lies), NAME/share/man/man1, NAME/share/doc/gradpack.
if(GRADPACK_STATIC)
  list(APPEND CPACK_GENERATOR TGZ)
  set(GRADPACK_ARCHIVE_NAME gradpack-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}-static)
  file(APPEND ${CPACK_PROJECT_CONFIG_FILE}
    "if(CPACK_GENERATOR STREQUAL \"TGZ\")\n"
    "  set(CPACK_PACKAGE_FILE_NAME ${GRADPACK_ARCHIVE_NAME})\n"
    "  set(CPACK_PACKAGING_INSTALL_PREFIX /)\n"
    "  set(ENV{GRADPACK_RELOCATABLE} 1)\n"
    "else()\n"
    "  unset(ENV{GRADPACK_RELOCATABLE})\n"
    "endif()\n")
endif()

include(CPack)

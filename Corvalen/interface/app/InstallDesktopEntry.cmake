# Runs at install time, when the prefix is known (also one given by `cmake --install --prefix`):
# writes the desktop entry, whose Exec names the installed program by its full path, so that a
# prefix off the PATH (~/.local) works too. Set before: CORVALEN_ENTRY_TEMPLATE, CORVALEN_BINDIR,
# CORVALEN_DATADIR (as GNUInstallDirs gives them: relative to the prefix, or absolute).
foreach(dir BINDIR DATADIR)
  set(${dir} "${CORVALEN_${dir}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
set(program "${BINDIR}/corvalen")
# Exec quotes the path: inside the quotes \ " ` and $ take a backslash, then every backslash is
# doubled as in any string value of the file, and % is doubled for the field codes.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(CORVALEN_EXEC "\"${quoted}\"")
set(entry "$ENV{DESTDIR}${DATADIR}/applications/corvalen.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${CORVALEN_ENTRY_TEMPLATE}" "${entry}" @ONLY)

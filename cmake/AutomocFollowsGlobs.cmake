# AUTOMOC runs again when a file it has scanned changes, but not when a glob brings a new file into
# a target: its stamp depends on the files it scanned and on every list file read while
# configuring, not on the target's list of sources (CMake 3.25). So the names the globs found are
# written into a list file, rewritten only when they change, and read here: a new Q_OBJECT header
# or source makes moc look again, and a build where nothing changed runs no moc.
function(tolvane_automoc_follows name)
  list(SORT ARGN)
  list(JOIN ARGN "\n# " names)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}-files.cmake)
  file(WRITE ${list_file}.new "# The files of ${name} (cmake/AutomocFollowsGlobs.cmake).\n# ${names}\n")
  # configure_file leaves the file, and its time, alone when the text is the same.
  configure_file(${list_file}.new ${list_file} COPYONLY)
  include(${list_file})
endfunction()

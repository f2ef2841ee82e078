# Run by cmake --install: the manual page with the folders this install puts
# the guide, the examples and the Vim files in, in place of the defaults it
# names (/usr/local/...).
foreach(dir KESTRAL_DOCDIR KESTRAL_DATAROOTDIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
file(READ "${KESTRAL_SOURCE_DIR}/docs/kestral.1" page)
string(REPLACE "/usr/local/share/doc/kestral" "${KESTRAL_DOCDIR}" page "${page}")
string(REPLACE "/usr/local/share/vim/vimfiles" "${KESTRAL_DATAROOTDIR}/vim/vimfiles" page "${page}")
file(WRITE "${KESTRAL_BINARY_DIR}/kestral.1" "${page}")

# Renders the manual page INPUT as plain text to OUTPUT, with CR LF line ends, as the manual of
# the Windows program (the page's register "windows" set) when WINDOWS is true:
# cmake -DGROFF=... -DINPUT=... -DOUTPUT=... [-DWINDOWS=ON] -P render-manual.cmake
set(variant)
if(WINDOWS)
  set(variant -rwindows=1)
endif()
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${variant} ${INPUT}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${INPUT}")
endif()
if(WINDOWS)
  # A text file has no use for a manual page's running head and foot, "ZARN-SETUP(1)".
  string(REGEX REPLACE "^[^\n]*\\(1\\)[^\n]*\n\n*" "" text "${text}")
  string(REGEX REPLACE "\n\n*[^\n]*\\(1\\)\n$" "\n" text "${text}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

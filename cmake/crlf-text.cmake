# Copies the text file INPUT to OUTPUT with CR LF line ends, for Notepad:
# cmake -DINPUT=... -DOUTPUT=... -P crlf-text.cmake
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

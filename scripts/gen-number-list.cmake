# Turns a text file of whitespace-separated numbers into C++ initialiser rows.
# cmake -DINPUT=file -DOUTPUT=file -P gen-number-list.cmake
file(READ ${INPUT} text)
string(STRIP "${text}" text)
string(REGEX REPLACE "[ \t\r\n]+" ",\n" text "${text}")
file(WRITE ${OUTPUT}.tmp "${text},\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)

# Joins the files of PARTS into OUT, in order.
string(REPLACE "|" ";" PARTS "${PARTS}")
file(WRITE ${OUT} "")
foreach(p ${PARTS})
  file(READ ${p} content)
  file(APPEND ${OUT} "${content}")
endforeach()

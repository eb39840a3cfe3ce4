# cmake -DVERSION=1.0 -DOUTPUT=.../vantrel.ver -P version_stamp.cmake
# Writes the stamp that tells an installed copy of the programs from a newer
# one. The build is the time of the build (SOURCE_DATE_EPOCH when set), so
# every rebuild of the programs counts as newer.
string(TIMESTAMP build "%Y%m%d%H%M%S" UTC)
file(WRITE "${OUTPUT}.tmp" "[Vantrel]\r\nVersion=${VERSION}\r\nBuild=${build}\r\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

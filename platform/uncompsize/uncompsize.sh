#!/bin/sh
# The site's uncompressed-size script: <path> <temporary file> G|U.
# Writes the number of bytes that decompressing <path> yields into <temporary file>.
# The file is read from standard input, so that no name is taken for an option.
case "$3" in
  G) gzip -dc < "$1" | wc -c > "$2" ;;
  U) uncompress -c < "$1" | wc -c > "$2" ;;
  *) echo "usage: $0 <path> <temporary file> G|U" >&2; exit 2 ;;
esac
exit 0

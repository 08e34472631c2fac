#!/bin/bash
# Decodes every stream of the vectors folder with a taramil2-decode build into WAV files,
# and compares them byte for byte with the WAV files of an earlier run.
#
#   tools/compare_vector_decodes.sh DECODER OUT_DIR [BASELINE_DIR]
#
# DECODER is a taramil2-decode binary (for example build/bin/taramil2-decode), OUT_DIR
# receives NAME.wav for every stream, BASELINE_DIR holds the WAV files to compare with.
# The vectors folder is ../shared/vectors beside the project, or $TARAMIL_VECTORS.
set -u
decoder=${1:?decoder binary}
out=${2:?output folder}
baseline=${3:-}
vectors=${TARAMIL_VECTORS:-$(dirname "$0")/../../shared/vectors}
mkdir -p "$out"
same=0
differ=0
for stream in "$vectors"/*.bit "$vectors"/extra/*.mp3; do
  [ -e "$stream" ] || continue
  name=$(basename "$stream")
  "$decoder" "$stream" "$out/$name.wav" > "$out/$name.log" 2>&1
  status=$?
  if [ -z "$baseline" ]; then
    printf "%-30s exit %d, %d bytes\n" "$name" $status "$(stat -c %s "$out/$name.wav" 2>/dev/null || echo 0)"
  elif cmp -s "$baseline/$name.wav" "$out/$name.wav"; then
    same=$((same + 1))
    printf "%-30s identical\n" "$name"
  else
    differ=$((differ + 1))
    printf "%-30s DIFFERENT (%s bytes before, %s after)\n" "$name" \
      "$(stat -c %s "$baseline/$name.wav" 2>/dev/null || echo none)" "$(stat -c %s "$out/$name.wav")"
  fi
done
[ -n "$baseline" ] && echo "$same identical, $differ different"
exit 0

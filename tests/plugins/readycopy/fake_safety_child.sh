#!/bin/sh
# Stands in for the program's safety-test mode: writes result.json phases as the
# scenario in the plug-in's file name says, and records how it was started.
plugin="$2"
result="$3"
{
  echo "args: $*"
  echo "nice: $(nice)"
  echo "display: $DISPLAY"
  env | grep '^MORVELLAN_' | sort
} > "$PWD/child.txt"

phase() {
  printf '{"phase":"%s","ms":0,"done":%s,"ok":%s,"note":"%s","plugin":"%s"}' "$1" "$2" "$3" "$4" "$plugin" > "$result.tmp"
  mv "$result.tmp" "$result"
}

case "$(basename "$plugin")" in
  pass*)
    phase start false false ""
    phase build false false ""
    phase open false false ""
    phase window false false ""
    phase close true true "no window was shown"
    exit 0 ;;
  crash-window*)
    phase start false false ""
    phase build false false ""
    phase open false false ""
    phase window false false ""
    kill -SEGV $$ ;;
  stuck-open*)
    phase start false false ""
    phase open false false ""
    exec sleep 60 ;;
  early*)
    exit 3 ;;
esac
exit 1

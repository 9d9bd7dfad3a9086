#!/bin/sh
# full_disk.sh mount|umount DIR: a small tmpfs at DIR for the full-disk cases
# of the Windows Text File, where the user may mount one (root); the cases
# skip without it. DIR/.mounted says it is there.
set -u
case "$1" in
mount)
  mkdir -p "$2"
  if [ "$(id -u)" = 0 ] && ! mountpoint -q "$2"; then
    mount -t tmpfs -o size=1m,mode=0777 wh-full-disk "$2" 2>/dev/null && touch "$2/.mounted"
  fi
  ;;
umount)
  if mountpoint -q "$2"; then umount "$2"; fi
  ;;
esac
exit 0

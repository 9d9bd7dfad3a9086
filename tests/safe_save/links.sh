#!/bin/sh
# links.sh setup|teardown DIR: what the Windows tests save through, made from
# the Linux side, where wine shows a link as the file it names:
# DIR/link.txt -> real/target.txt, DIR/dangling.txt -> real/made.txt (not
# there), and where the user may mount (root) DIR/bound/target.txt with a file
# bind-mounted over it (DIR/bound.mounted says so; the cases skip without it).
set -u
umount "$2/bound/target.txt" 2>/dev/null
rm -rf "$2"
[ "$1" = setup ] || exit 0
mkdir -p "$2/real" "$2/bound"
printf old > "$2/real/target.txt"
ln -s real/target.txt "$2/link.txt"
ln -s real/made.txt "$2/dangling.txt"
printf old > "$2/bound/target.txt"
printf old > "$2/bound-source.txt"
if [ "$(id -u)" = 0 ] && mount --bind "$2/bound-source.txt" "$2/bound/target.txt" 2>/dev/null; then
  touch "$2/bound.mounted"
fi
exit 0

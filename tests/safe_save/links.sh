#!/bin/sh
# links.sh setup|check|teardown DIR [EXT]: what the Windows tests save
# through, made from the Linux side, where wine shows a link as the file it
# names: DIR/link.EXT -> real/target.EXT, DIR/dangling.EXT -> real/made.EXT
# (not there), and where the user may mount (root) DIR/bound/target.EXT with
# a file bind-mounted over it (DIR/bound.mounted says so; the cases skip
# without it). EXT is txt unless given. `check`, after a WAV was saved
# through each link: both links still there, each file they name written,
# nothing else beside them.
set -u
ext=${3:-txt}
case "$1" in
check)
  for link in link dangling; do
    [ -L "$2/$link.$ext" ] || { echo "$2/$link.$ext is no longer a link"; exit 1; }
  done
  for file in target made; do
    [ "$(head -c 4 "$2/real/$file.$ext" 2>/dev/null)" = RIFF ] ||
      { echo "$2/real/$file.$ext was not written"; exit 1; }
  done
  left=$(ls -A "$2/real")
  [ "$left" = "made.$ext
target.$ext" ] || { echo "beside the files: $left"; exit 1; }
  exit 0
  ;;
esac
umount "$2/bound/target.$ext" 2>/dev/null
rm -rf "$2"
[ "$1" = setup ] || exit 0
mkdir -p "$2/real" "$2/bound"
printf old > "$2/real/target.$ext"
ln -s "real/target.$ext" "$2/link.$ext"
ln -s "real/made.$ext" "$2/dangling.$ext"
printf old > "$2/bound/target.$ext"
printf old > "$2/bound-source.$ext"
if [ "$(id -u)" = 0 ] && mount --bind "$2/bound-source.$ext" "$2/bound/target.$ext" 2>/dev/null; then
  touch "$2/bound.mounted"
fi
exit 0

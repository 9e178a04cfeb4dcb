#!/usr/bin/env bash
# Sets up, builds and starts the game: in a window on a desktop, under Xvfb where there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" release

game="$root/build/release/lorvane"
if [ ! -x "$game" ]; then
  echo "The libraries are built; there is no game to start yet."
  exit 0
fi
workdir="$root/build/release/game"
cd "$workdir"
if [ -n "${DISPLAY:-}" ]; then
  exec "$game" "$@"
fi
echo "No display: running the game under Xvfb, where the match plays itself to its end."
export LORVANE_UNATTENDED=1
# A machine without a display has no sound device either, as a rule.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$game" "$@"

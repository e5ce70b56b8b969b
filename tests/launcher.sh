#!/bin/sh
# Starts and stops what the end-to-end tests' launcher needs, around them:
#   launcher.sh start|stop
# Under wine, one persistent server, warmed up by one run with no pipes to
# inherit, so that wine's helper processes do not hold the tests' pipes
# open. Any other launcher, or none, needs nothing.
case ${RUVEL_LAUNCHER:-} in
*wine*) ;;
*) exit 0 ;;
esac
case $1 in
start)
  mkdir -p "${WINEPREFIX:?the wine preset sets WINEPREFIX}"
  wineserver -p </dev/null >/dev/null 2>&1
  # The launcher is a command of several words.
  $RUVEL_LAUNCHER "$RUVEL_BINARY" </dev/null >/dev/null 2>&1
  echo "wine server started for $WINEPREFIX" ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1
  echo "wine server stopped" ;;
esac
exit 0

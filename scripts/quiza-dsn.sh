#!/usr/bin/env bash
# Creates or replaces the ODBC data source "QUIZA" (or --name NAME) for an SQLite database file,
# with the options the programs expect: WAL journal with durable commits, a busy timeout, and no
# new empty database when the file is missing.
#
#   scripts/quiza-dsn.sh [--name NAME] [--system] /path/to/base.db
#
# The data source goes to the user's ini file ($ODBCINI, else ~/.odbc.ini), or with --system to
# $ODBCSYSINI/odbc.ini (else /etc/odbc.ini).
set -euo pipefail
name=QUIZA
target=user
while [ $# -gt 0 ]; do
  case "$1" in
    --name) name=$2; shift 2 ;;
    --system) target=system; shift ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: $0 [--name NAME] [--system] DATABASE-FILE" >&2
  exit 2
fi
case "$name" in
  *[!A-Za-z0-9_]*|'') echo "$0: invalid data source name: $name" >&2; exit 2 ;;
esac
# A line feed would end the entry and start another; no control character belongs in a value.
case "$1" in
  *[[:cntrl:]]*) echo "$0: a line break or another control character in the file name" >&2; exit 2 ;;
esac
file=$(realpath -m -- "$1")
if [ "$target" = system ]; then
  ini="${ODBCSYSINI:-/etc}/odbc.ini"
else
  ini="${ODBCINI:-$HOME/.odbc.ini}"
fi
mkdir -p "$(dirname "$ini")"
touch "$ini"
# Drop an earlier section of that name, keep everything else.
tmp=$(mktemp "$ini.XXXXXX")
trap 'rm -f "$tmp"' EXIT
awk -v sect="[$name]" '
  /^\[/ { skip = ($0 == sect) }
  !skip { print }
' "$ini" > "$tmp"
# mktemp makes the file private; the ini file keeps the mode it had (a system file stays readable
# by every user).
chmod --reference="$ini" "$tmp"
cat >> "$tmp" <<INI
[$name]
Description=Quiza database
Driver=SQLite3
Database=$file
Timeout=10000
NoCreat=1
JournalMode=WAL
FKSupport=1
SyncPragma=FULL
INI
mv "$tmp" "$ini"
echo "$ini: data source $name -> $file"

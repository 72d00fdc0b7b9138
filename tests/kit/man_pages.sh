#!/bin/bash
# man_pages.sh PAGE TOOL [PAGE TOOL]...: each man page, as `man -l` shows it,
# names exactly the options the tool's --help names, and says its name.
set -u
ok=1
while [ $# -ge 2 ]; do
  page=$1 tool=$2
  shift 2
  name=$(basename "$tool")
  shown=$(LC_ALL=C MANWIDTH=250 man -l -P cat "$page" 2>&1) || { echo "man_pages: man -l $page: $shown"; ok=0; continue; }
  grep -q "^NAME" <<<"$shown" && grep -Eq "^ +$name - " <<<"$shown" ||
    { echo "man_pages: $page has no NAME line for $name"; ok=0; }
  in_page=$(grep -o -- '--[a-z][a-z0-9-]*' <<<"$shown" | sort -u)
  in_help=$("$tool" --help 2>&1 | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
  [ -n "$in_help" ] || { echo "man_pages: $name --help names no option"; ok=0; }
  if [ "$in_page" != "$in_help" ]; then
    echo "man_pages: $page and $name --help name other options:"
    diff <(echo "$in_help") <(echo "$in_page") | sed -n 's/^< /  only in --help: /p; s/^> /  only in the page: /p'
    ok=0
  fi
done
[ $ok -eq 1 ] && echo "man_pages: every page names its tool's options, no more, no fewer"
[ $ok -eq 1 ]

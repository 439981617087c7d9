#!/usr/bin/env bash
# The README and the manual pages tell the same usage and exit statuses:
#   - the usage lines of the README's "Usage" section are the synopsis of
#     TOBRAXM(1);
#   - every status and every message of the README's exit-status table is in
#     the EXIT STATUS section of TOBRAXM(1), and every status there is in the
#     table;
#   - the options of the README's builder block, of tobrax-mkset(1) and of
#     tobrax-mkset's own usage text are the same;
#   - each tool's --help names the options its manual page names, and the
#     exit statuses its manual page lists; each command line of the
#     README's blocks for tobrax-mkset and tobrax-inspect names the options
#     of that command's line in --help.
# Usage: readme_and_pages.sh SOURCE_DIR TOBRAX_MKSET TOBRAX_INSPECT TOBRAX_RUN TOBRAX_HTML
set -euo pipefail
source_dir=$1
mkset=$2
declare -A tools=([tobrax-mkset]=$2 [tobrax-inspect]=$3 [tobrax-run]=$4 [tobrax-html]=$5)
readme=$source_dir/README.md
man_dir=$source_dir/packaging/man
failed=0

differ() {  # what, left name, left list, right name, right list
  if [ "$3" != "$5" ]; then
    echo "$1 differ:" >&2
    diff <(echo "$3") <(echo "$5") --label "$2" --label "$4" >&2 || true
    failed=1
  fi
}

# The lines of a README section (from its heading to the next heading of the
# same or a higher level).
readme_section() {
  awk -v h="$1" '
    $0 == h { on = 1; level = index($0, " "); next }
    on && /^#/ && index($0, " ") <= level { exit }
    on { print }' "$readme"
}

# The lines of a manual page section.
page_section() {
  awk -v h="# $2" '$0 == h { on = 1; next } on && /^# / { exit } on { print }' \
    "$man_dir/$1"
}

# Usage: "TOBRAXM <node directory> <plain bulletin path>" against
# "*TOBRAXM* _node-directory_ _plain-bulletin-path_".
readme_usage=$(readme_section "## Usage" |
  awk '/^```/ { n++; next } n == 1' |
  sed -E ':a; s/<([^> ]*) ([^>]*)>/<\1-\2>/; ta; s/[<>]//g' | sort)
page_usage=$(page_section TOBRAXM.1.scd SYNOPSIS | grep . | tr -d '*_' | sort)
differ "Usage lines" README "$readme_usage" TOBRAXM.1 "$page_usage"

# Exit statuses: the numbers in the table's first column, and its messages.
table=$(readme_section "### Exit statuses" | grep '^| [0-9]')
readme_statuses=$(echo "$table" | cut -d'|' -f2 | grep -oE '[0-9]+' | sort -un)
exit_section=$(page_section TOBRAXM.1.scd "EXIT STATUS")
page_statuses=$(echo "$exit_section" | grep -E '^\*[0-9]' | grep -oE '[0-9]+' | sort -un)
differ "Exit statuses" README "$readme_statuses" TOBRAXM.1 "$page_statuses"
page_text=$(echo "$exit_section" | tr '\n\t' '  ' | tr -s ' ')
while IFS= read -r message; do
  if [[ $page_text != *"\"$message\""* ]]; then
    echo "TOBRAXM.1's EXIT STATUS lacks \"$message\" of the README's table" >&2
    failed=1
  fi
done < <(echo "$table" | cut -d'|' -f4 | grep -oE '`[^`]+`' | tr -d '`')

# The builder's options.
readme_options=$(readme_section "## Building a user file set for a test" |
  awk '/^```/ { n++; next } n == 1' | grep -oE -- '--[a-z-]+' | sort -u)
page_options=$(grep -oE -- '\*--[a-z-]+\*' "$man_dir/tobrax-mkset.1.scd" |
  tr -d '*' | sort -u)
usage_options=$("$mkset" 2>&1 | grep -oE -- '--[a-z-]+' | sort -u || true)
differ "tobrax-mkset options" README "$readme_options" tobrax-mkset.1 "$page_options"
differ "tobrax-mkset options" tobrax-mkset.1 "$page_options" "tobrax-mkset usage" "$usage_options"

# Each tool's --help and its manual page.
options_in() { grep -oE -- '--[a-z][a-z-]*' | sort -u || true; }
for tool in "${!tools[@]}"; do
  help=$("${tools[$tool]}" --help 2>&1 | sed 's/systemd-escape --path//g')
  page=$man_dir/$tool.1.scd
  differ "$tool options" "$tool --help" "$(echo "$help" | options_in)" "$tool.1" \
    "$(grep -oE -- '\*--[a-z-]+\*' "$page" | tr -d '*' | sort -u)"
  help_statuses=$(echo "$help" | tr '\n' ' ' | grep -oE 'Exit status:.*' |
    grep -oE '(^|[:,;] )[0-9]+' | grep -oE '[0-9]+' | sort -un || true)
  if [ -n "$help_statuses" ]; then
    differ "$tool exit statuses" "$tool --help" "$help_statuses" "$tool.1" \
      "$(page_section "$tool.1.scd" "EXIT STATUS" | grep -E '^\*[0-9]' | grep -oE '[0-9]+' |
        sort -un)"
  fi
done

# The README's command lines against --help's, command by command.
declare -A blocks=([tobrax-mkset]="## Building a user file set for a test"
                   [tobrax-inspect]="## Looking into a user file set: tobrax-inspect")
for tool in tobrax-mkset tobrax-inspect; do
  block=$(readme_section "${blocks[$tool]}" | awk '/^```/ { n++; next } n == 1')
  help_lines=$("${tools[$tool]}" --help 2>&1 | sed -E 's/^(usage:)? *//' | grep "^$tool [a-z]")
  for command in $(echo "$help_lines" | awk '{ print $2 }' | sort -u); do
    readme_line=$(echo "$block" | grep -E "^$tool $command( |\$)" | head -1 || true)
    differ "$tool $command options" README "$(echo "$readme_line" | options_in)" \
      "$tool --help" "$(echo "$help_lines" | grep -E "^$tool $command( |\$)" | options_in)"
  done
done

exit $failed

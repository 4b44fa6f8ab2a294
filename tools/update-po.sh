#!/usr/bin/env bash
# Extracts the translatable texts of each text domain into po/<domain>/<domain>.pot and merges
# them into the existing catalogues. Domains: the shared units ("Units": foundation, engine,
# filters), the shared dialogs ("dialogs"), and each program's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
extract() {
  local domain=$1; shift
  mkdir -p "po/$domain"
  find "$@" \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort |
    xargs xgettext --from-code=UTF-8 --language=C++ --keyword=svTr --keyword=SvFormat:1 --keyword=N_ \
      --package-name="Savora companion tools" -o "po/$domain/$domain.pot"
  # Desktop entries, MIME types and the software-centre description: xgettext knows their formats.
  local templates
  templates=$(find "$@" -name '*.in' 2>/dev/null | sort)
  if [[ -n "$templates" ]]; then
    # shellcheck disable=SC2086
    xgettext -j --from-code=UTF-8 -o "po/$domain/$domain.pot" $templates
  fi
  for po in po/"$domain"/*.po; do [ -e "$po" ] && msgmerge -q -U --backup=none "$po" "po/$domain/$domain.pot"; done
}
extract Units src/foundation src/engine src/filters src/tools
extract dialogs src/dialogs
extract SvRestore src/restore packaging/applications/SvRestore.desktop.in packaging/mime packaging/metainfo
extract SvPlaner src/planner src/taskscheduler packaging/applications/SvPlaner.desktop.in
extract Tetherkeep src/portablebackup src/devices packaging/applications/Tetherkeep.desktop.in

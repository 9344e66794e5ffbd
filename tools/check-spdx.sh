#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists every git-tracked source, script and CMake file whose first five lines carry no
# "SPDX-License-Identifier: MIT", and fails if there is one. Checked: C and C++ sources and
# headers (*.c *.cc *.cpp *.h *.hpp), CMake files (CMakeLists.txt *.cmake), templates that
# become one of these or packaging data (*.in), Windows resources and manifests (*.rc
# *.manifest) and scripts (*.sh *.py *.ps1 *.bat *.cmd, and any file starting with "#!",
# such as .ci/run). Not checked: documentation (Markdown, manual pages), JSON (which has no
# comments), desktop entries, images, LICENSE itself and other data.
#
# Usage: tools/check-spdx.sh        (from anywhere in the repository)
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"

licensed() { # licensed PATH: the file is one that must carry the identifier
    case "$1" in
    *.c | *.cc | *.cpp | *.h | *.hpp | CMakeLists.txt | */CMakeLists.txt | *.cmake | *.in | \
        *.rc | *.manifest | *.sh | *.py | *.ps1 | *.bat | *.cmd)
        return 0
        ;;
    esac
    [ "$(head -c 2 "$1" | tr -d '\0')" = "#!" ]
}

missing=0
checked=0
while IFS= read -r -d '' path; do
    [ -f "$path" ] || continue # deleted in the work tree but still in the index
    licensed "$path" || continue
    checked=$((checked + 1))
    if ! head -n 5 "$path" | grep -q -F 'SPDX-License-Identifier: MIT'; then
        echo "$path"
        missing=$((missing + 1))
    fi
done < <(git ls-files -z)

if [ "$missing" -ne 0 ]; then
    echo "tools/check-spdx.sh: $missing of $checked files lack 'SPDX-License-Identifier: MIT' in their first five lines" >&2
    exit 1
fi
echo "tools/check-spdx.sh: all $checked source, script and CMake files carry SPDX-License-Identifier: MIT"

#!/usr/bin/env bash
# Fails when an #include under a Sources folder runs against the layering
# (dependencies point downward only, and nothing below the app sees Qt) or a
# file lies in no area of the rules.
#   CheckLayering.sh <Sources folder>
set -euo pipefail

# Each area and what it may include besides itself. "RuntimeKit" stands for
# any of its rooms, "Qt" for any <Q…> header.
readonly rules='
Platform
KLTFoundation            Platform
CatalogKit               KLTFoundation Platform
RecipeEngine             KLTFoundation Platform
RuntimeKit/Provisioning  CatalogKit RecipeEngine KLTFoundation Platform
RuntimeKit/Stores        RuntimeKit/Provisioning CatalogKit RecipeEngine KLTFoundation Platform
RuntimeKit/Sessions      RuntimeKit/Stores RuntimeKit/Provisioning CatalogKit RecipeEngine KLTFoundation Platform
klt                      RuntimeKit CatalogKit RecipeEngine KLTFoundation Platform
KaltrisApp/Model         RuntimeKit CatalogKit RecipeEngine KLTFoundation Platform Qt
KaltrisApp/Screens       KaltrisApp/Model RuntimeKit CatalogKit RecipeEngine KLTFoundation Platform Qt
KaltrisApp               KaltrisApp/Screens KaltrisApp/Model RuntimeKit CatalogKit RecipeEngine KLTFoundation Platform Qt
'

# The session services the stores use, one use a line: a new one is a decision.
readonly upwardUses='
RuntimeKit/Stores/BattleNet.cpp    RuntimeKit/Sessions/GameSession.h
RuntimeKit/Stores/BattleNet.cpp    RuntimeKit/Sessions/LaunchPlan.h
RuntimeKit/Stores/BattleNet.cpp    RuntimeKit/Sessions/ProcessScanner.h
RuntimeKit/Stores/SharedSteam.cpp  RuntimeKit/Sessions/GameSession.h
RuntimeKit/Stores/SharedSteam.cpp  RuntimeKit/Sessions/ProcessScanner.h
RuntimeKit/Stores/SharedSteam.h    RuntimeKit/Sessions/LaunchPlan.h
RuntimeKit/Stores/Steam.cpp        RuntimeKit/Sessions/GameSession.h
RuntimeKit/Stores/Steam.cpp        RuntimeKit/Sessions/LaunchPlan.h
'

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: CheckLayering.sh <Sources folder>" >&2
    exit 2
fi
root=${1%/}

declare -A allowed upward
while read -r area uses; do
    [ -z "$area" ] || allowed[$area]="$area $uses"
done <<<"$rules"
while read -r file header; do
    [ -z "$file" ] || upward["$file $header"]=1
done <<<"$upwardUses"

# Sets area to that of a path relative to the root: a module's room, else the
# module; empty when the rules name neither.
areaOf() {
    area=
    [[ $1 == */* ]] || return 0
    local module=${1%%/*} rest=${1#*/}
    if [[ $rest == */* && -n ${allowed[$module/${rest%%/*}]+set} ]]; then
        area=$module/${rest%%/*}
    elif [[ -n ${allowed[$module]+set} ]]; then
        area=$module
    fi
}

mayUse() {  # area, used area
    local entry
    for entry in ${allowed[$1]}; do
        if [[ $2 == "$entry" || $2 == "$entry"/* ]]; then
            return 0
        fi
    done
    return 1
}

failures=0
refuse() {
    echo "$1"
    failures=$((failures + 1))
}

readonly includeLine='^[[:space:]]*#[[:space:]]*include'
unplaced=
while IFS=: read -r path number text; do
    file=${path#"$root"/}
    areaOf "$file"
    fileArea=$area
    if [[ -z $fileArea ]]; then
        [[ $file == "$unplaced" ]] || refuse "$file: lies in no area of the layering rules"
        unplaced=$file
        continue
    fi
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
        header=${BASH_REMATCH[1]}
        shown="\"$header\""
        areaOf "$header"
        used=$area
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
        # Our own headers in angle brackets count like quoted ones.
        header=${BASH_REMATCH[1]}
        shown="<$header>"
        areaOf "$header"
        used=$area
        if [[ -z $used && $header == Q* ]]; then
            used=Qt
        elif [[ -z $used ]]; then
            continue
        fi
    else
        continue
    fi
    if [[ -z $used ]]; then
        refuse "$file:$number: #include $shown names no module of the layering rules"
    elif [[ -z ${upward["$file $header"]+set} ]] && ! mayUse "$fileArea" "$used"; then
        refuse "$file:$number: #include $shown: $fileArea may not include $used"
    fi
done < <({
    # Every include, and every file without one (as line 0), so that each file is placed.
    LC_ALL=C grep -rn -E "$includeLine" "$root" || true
    LC_ALL=C grep -rL -E "$includeLine" "$root" | sed 's/$/:0:/' || true
} | LC_ALL=C sort -t: -k1,1 -k2,2n)

[ "$failures" -eq 0 ]

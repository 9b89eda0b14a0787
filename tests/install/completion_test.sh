#!/usr/bin/env bash
# What bash completion offers after a line typed so far, through the real
# bash-completion library. Usage: completion_test.sh COMPLETION-FILE
set -u
source /usr/share/bash-completion/bash_completion
source "$1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch recording.exe recording.pxv shot.png notes.txt

# The words offered after LINE, sorted, on one line.
offered() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pixvane pixvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ *$//'
}

failures=0
checked=0
expect() {
    local line=$1 wanted=$2 got
    checked=$((checked + 1))
    got=$(offered "$line")
    if [ "$got" != "$wanted" ]; then
        echo "after '$line': wanted '$wanted', got '$got'"
        failures=$((failures + 1))
    fi
}

expect "pixvane " "--help --version capture play record stop"
expect "pixvane --help " ""
expect "pixvane -V " ""
expect "pixvane capture " "full region window"
expect "pixvane capture full " "--clipboard --delay --output --show -c -d -o"
expect "pixvane capture full -o shot.png " "--clipboard --delay --show -c -d"
expect "pixvane capture full --output shot.png -c " "--delay --show -d"
expect "pixvane capture full -o " "- shot.png"
expect "pixvane record " "--output -o"
expect "pixvane record -o recording.exe " ""
expect "pixvane record -o " "notes.txt recording.exe recording.pxv shot.png"
# A recording is told by its contents: any file may be one.
expect "pixvane play " "notes.txt recording.exe recording.pxv shot.png"
expect "pixvane play recording.exe " ""

echo "$((checked - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]

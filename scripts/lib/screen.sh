# shellcheck shell=bash
# Pictures of a corner of the X display, taken once what it shows has settled, and
# waits for what appears on it. Sourced after scripts/lib/processes.sh by scripts/run
# and scripts/screenshot; needs ImageMagick (import, compare) and xdotool.

# same_pixels A B: the two pictures show the same pixels.
same_pixels() {
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

# grab_settled AREA FILE [OTHER]: grabs AREA (WxH+X+Y) of the screen into FILE until
# two grabs in a row show the same pixels (with OTHER: pixels other than OTHER's), for
# up to 20 s; false when the screen did not settle.
grab_settled() {
    local area=$1 file=$2 other=${3:-} result=0
    rm -f "$file.last.png"
    wait_for 200 grab_again "$area" "$file" "$other" || result=1
    rm -f "$file.last.png"
    return "$result"
}

# grab_again AREA FILE OTHER: one grab for grab_settled; true when it shows what the
# grab before showed, and not OTHER.
grab_again() {
    local area=$1 file=$2 other=$3
    import -window root -crop "$area" "$file" || return 1
    if [ -f "$file.last.png" ] && same_pixels "$file" "$file.last.png" &&
        { [ -z "$other" ] || ! same_pixels "$file" "$other"; }; then
        return 0
    fi
    cp "$file" "$file.last.png"
    return 1
}

# window_shown PID TITLE: waits up to 30 s, while PID runs, until a window named TITLE
# is mapped; prints its id.
window_shown() {
    wait_for --while "$1" 300 xdotool search --onlyvisible --name "^$2\$" || return 1
    xdotool search --onlyvisible --name "^$2\$" | head -n 1
}

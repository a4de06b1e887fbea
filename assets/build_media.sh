#!/usr/bin/env bash
# Builds the media set of the game from the generators in this folder.
#
#   build_media.sh stage OUTDIR [PREVIEW_EXE]
#       generates every picture, model, sound and the font into OUTDIR/staging/qpk (members of
#       data.qpk) and OUTDIR/staging/texpack (pictures of the texture pack), checks them against
#       manifest.txt, writes OUTDIR/contact-sheet.png and OUTDIR/sounds.txt, and with
#       PREVIEW_EXE renders the scene into OUTDIR/preview/ (the four cameras of the game, and
#       mock-ups of the menu and the table with the 2D pictures laid over them).
#   build_media.sh pack OUTDIR PACK_EXE ADMIN_EXE GAME_EXE
#       packs the staged set: the texture pack (Texpack.tid and its atlas) and OUTDIR/data.qpk,
#       encrypted with the media password, cabinet option 12 of GAME_EXE.
#
# Everything is written under OUTDIR; nothing outside it is read but this folder, the tools and
# the system's fonts.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
MANIFEST="$HERE/manifest.txt"

usage() {
    sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

die() {
    echo "build_media.sh: $*" >&2
    exit 1
}

# ImageMagick's own convert: a wrapper of the same name may come first on PATH
CONVERT=convert
[[ -x /usr/bin/convert ]] && CONVERT=/usr/bin/convert
MONTAGE=montage
[[ -x /usr/bin/montage ]] && MONTAGE=/usr/bin/montage
export IM_CONVERT="$CONVERT"
# the font generator needs fontTools, which Debian installs for its own Python
FONT_PYTHON=python3
[[ -x /usr/bin/python3 ]] && FONT_PYTHON=/usr/bin/python3

# Manifest lines: NAME <TAB> WHERE <TAB> KIND (comments start with #)
manifest() {
    grep -v '^#' "$MANIFEST" | grep -v '^$'
}

find_font() {
    local path=/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf
    if [[ ! -f "$path" ]]; then
        path="$(fc-match -f '%{file}' 'Leckerli One:style=Regular' 2>/dev/null || true)"
        [[ "$path" == *LeckerliOne* ]] || path=""
    fi
    [[ -n "$path" ]] || die "the font Leckerli One is not installed (Debian package fonts-leckerli-one)"
    "$FONT_PYTHON" -c 'import fontTools' 2>/dev/null ||
        die "fontTools is not installed (Debian package python3-fonttools)"
    echo "$path"
}

check_staging() {
    local stage="$1" missing=0 name where kind
    while IFS=$'\t' read -r name where kind; do
        [[ "$name" == "Texpack.tid" ]] && continue # made by the packing step
        if [[ ! -s "$stage/$where/$name" ]]; then
            echo "build_media.sh: missing $where/$name" >&2
            missing=1
        fi
    done < <(manifest)
    [[ $missing == 0 ]] || die "the staged media set is incomplete"
}

contact_sheet() {
    local stage="$1" out="$2" work="$3"
    local -a args=()
    local name where kind
    mkdir -p "$work/sheet"
    # one thumbnail per picture, labelled with its name and its size
    while IFS=$'\t' read -r name where kind; do
        [[ "$kind" == image ]] || continue
        args+=(-label "$name\n$where %wx%h" "$stage/$where/$name")
    done < <(manifest)
    "$MONTAGE" -font DejaVu-Sans -pointsize 11 -background '#20303c' -fill '#e8f0f0' \
        -geometry '160x160>+8+8' -tile 10x -depth 8 "${args[@]}" "$work/sheet/contact-sheet.png"
    mv "$work/sheet/contact-sheet.png" "$out/contact-sheet.png"

    {
        printf '# Sounds of the media set: name, seconds, channels, sample rate, loudness as the game\n'
        printf '# plays it (LUFS) and true peak (dBTP)\n'
        local lufs peak
        while IFS=$'\t' read -r name where kind; do
            [[ "$kind" == sound ]] || continue
            IFS=$'\t' read -r lufs peak _ < <(python3 "$HERE/gen/loudness.py" "$stage/$where/$name")
            printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$(soxi -D "$stage/$where/$name")" \
                "$(soxi -c "$stage/$where/$name")" "$(soxi -r "$stage/$where/$name")" "$lufs" "$peak"
        done < <(manifest)
    } > "$out/sounds.txt.tmp"
    mv "$out/sounds.txt.tmp" "$out/sounds.txt"
}

stage() {
    local out="$1" preview="${2:-}"
    local stage="$out/staging" work="$out/work"
    local font
    font="$(find_font)"
    rm -rf "$stage" "$work" "$out/staging.stamp"
    mkdir -p "$stage/qpk" "$stage/texpack" "$work"

    # sounds run beside the pictures: the machine has two cores
    python3 "$HERE/gen/sounds.py" music "$work/music" "$stage/qpk" &
    local music_pid=$!
    python3 "$HERE/gen/pictures.py" "$work" "$stage"
    xargs -d '\n' -P 2 -n 1 sh -c < "$work/picture-jobs.txt"
    python3 "$HERE/gen/models.py" "$stage/qpk"
    python3 "$HERE/gen/sounds.py" effects "$work/effects" "$stage/qpk"
    python3 "$HERE/gen/sounds.py" voices "$work/voices" "$stage/qpk"
    wait "$music_pid" || die "the music loop failed"
    # fontTools is Debian's python3-fonttools, a package of the system's Python
    "$FONT_PYTHON" "$HERE/gen/font.py" "$font" "$stage/qpk/BOINKN.TTF"

    check_staging "$stage"
    contact_sheet "$stage" "$out" "$work"
    if [[ -n "$preview" ]]; then
        mkdir -p "$out/preview"
        "$preview" "$stage" "$out/preview" || die "the scene preview failed"
        python3 "$HERE/gen/mockup.py" "$stage" "$out/preview"
    fi
    rm -rf "$work"
    touch "$out/staging.stamp"
}

pack() {
    local out="$1" packer="$2" admin="$3" game="$4"
    local stage="$out/staging" work="$out/work-pack"
    [[ -f "$out/staging.stamp" ]] || die "stage the media set first"
    rm -rf "$work"
    mkdir -p "$work/members"
    # the password goes from the game program to a private file, never onto a command line
    (
        umask 077
        "$admin" config get "$game" 12 | tr -d '\r\n' > "$out/media.password"
    ) || die "cannot read the media password from $game"
    [[ -s "$out/media.password" ]] || die "the game program carries an empty media password"

    cp "$stage/qpk/"* "$work/members/"
    # the atlas is a .tga: the game takes a pack region's alpha from the atlas picture's name
    "$packer" texpack "$work/members/Texpack.tid" "$stage/texpack" --picture Texpack.tga ||
        die "tidewick-pack texpack failed"
    "$packer" build "$work/data.qpk" "$work/members" --password-file "$out/media.password" ||
        die "tidewick-pack build failed"
    mv "$work/data.qpk" "$out/data.qpk"
    rm -rf "$work"
}

case "${1:-}" in
    stage)
        [[ $# -ge 2 && $# -le 3 ]] || { usage >&2; exit 2; }
        stage "$2" "${3:-}"
        ;;
    pack)
        [[ $# -eq 5 ]] || { usage >&2; exit 2; }
        pack "$2" "$3" "$4" "$5"
        ;;
    -h | --help)
        usage
        ;;
    *)
        usage >&2
        exit 2
        ;;
esac

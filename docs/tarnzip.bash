# Bash completion for tarnzip: commands, their options, the codec names,
# and file or folder names where a command takes them.
_tarnzip()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "compress expand test list info history locale help -t -l -d --help --version" -- "$cur")
        return
    fi

    case $prev in
    --codec)
        mapfile -t COMPREPLY < <(compgen -W "lzw lzss huffman" -- "$cur")
        return ;;
    -o | --output | --module)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return ;;
    --days | --group | --from | -j | --jobs | -T | --threads | --lcid) return ;;
    esac

    local command=${COMP_WORDS[1]} options
    case $command in
    compress)
        options="-o --output -c --stdout -f --force --rm -k --keep -r --recursive --codec -q --quiet
            -v --verbose --progress -h --help --version" ;;
    expand | -d)
        options="-o --output -c --stdout -f --force --rm -k --keep -r --recursive -T --threads -q --quiet
            -v --verbose --progress -h --help --version" ;;
    test | -t) options="-q --quiet -r --recursive -v --verbose --json --progress -h --help --version" ;;
    list | info | -l) options="-H --human-readable -r --recursive -v --verbose --json -h --help --version" ;;
    history)
        if [ "$COMP_CWORD" -eq 2 ]; then
            mapfile -t COMPREPLY < <(compgen -W "compress expand status verify --help --version" -- "$cur")
            return
        fi
        case ${COMP_WORDS[2]} in
        compress) options="--days --group -j --jobs -q --quiet -v --verbose --progress --dry-run -h --help --version" ;;
        expand) options="--from --days --group -j --jobs -q --quiet -v --verbose --progress --dry-run -h --help --version" ;;
        status) options="--group --from --days --json -q --quiet -h --help --version" ;;
        *) options="--group --from --days -j --jobs --json -q --quiet -v --verbose --progress -h --help --version" ;;
        esac
        if [[ $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
        fi ;;
    locale) options="--module --lcid -h --help --version" ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -o filenames -F _tarnzip tarnzip

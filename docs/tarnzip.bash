# Bash completion for tarnzip: commands, their options, the codec names,
# and file or folder names where a command takes them.
_tarnzip()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "compress expand info history locale help --help --version" -- "$cur")
        return
    fi

    local command=${COMP_WORDS[1]} options
    case $command in
    compress)
        if [ "$prev" = "--codec" ] || [ "$prev" = "-c" ]; then
            mapfile -t COMPREPLY < <(compgen -W "lzw lzss huffman" -- "$cur")
            return
        fi
        options="-f --force -q --quiet -c --codec -h --help" ;;
    expand) options="-f --force -q --quiet -h --help" ;;
    info) options="-h --help" ;;
    history)
        if [ "$COMP_CWORD" -eq 2 ]; then
            mapfile -t COMPREPLY < <(compgen -W "compress expand --help" -- "$cur")
            return
        fi
        case $prev in
        --days | --group | --from | -j | --jobs) return ;;
        esac
        if [ "${COMP_WORDS[2]}" = compress ]; then
            options="--days --group -j --jobs -q --quiet -h --help"
        else
            options="--from --days --group -q --quiet -h --help"
        fi
        if [[ $cur != -* ]]; then
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
        fi ;;
    locale)
        case $prev in
        --module) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
        --lcid) return ;;
        esac
        options="--module --lcid -h --help" ;;
    *) return ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -o filenames -F _tarnzip tarnzip

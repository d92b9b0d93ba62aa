# Bash completion for velt-flash, velt-image and velt-bus-sim.

_velt_ports() {
  local p
  for p in /dev/ttyUSB* /dev/ttyACM* /dev/ttyS* /dev/serial/by-id/* /tmp/velt-bus; do
    [ -e "$p" ] && printf '%s\n' "$p"
  done
}

_velt_flash() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case "$prev" in
    -p|--port) mapfile -t COMPREPLY < <(compgen -W "$(_velt_ports)" -- "$cur"); return ;;
    -i|--image|--log|--html) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --cards|--since|--card) return ;;
  esac
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "ports search update history help --help --version" -- "$cur")
    return
  fi
  # Each command's own options only.
  local options
  case "${COMP_WORDS[1]}" in
    ports) options="--json --help" ;;
    search) options="--port --json --log --help" ;;
    update) options="--port --image --cards --skip-current --yes --no --json --log --no-history --help" ;;
    history) options="--json --csv --html --since --port --card --help" ;;
    help) [ "$COMP_CWORD" -eq 2 ] && options="ports search update history" ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}

_velt_image() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case "$prev" in
    -o|--output) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
    --format) mapfile -t COMPREPLY < <(compgen -W "hex bin" -- "$cur"); return ;;
  esac
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "pack inspect unpack help --help --version" -- "$cur")
  elif [[ "$cur" == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--output --version --date --unix --line-size --base --seed --format --help" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

_velt_bus_sim() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case "$prev" in
    --link|--config|--report) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "--link --card --config --demo --fast --precise --answer-delay --erase-ms
    --write-ms --message-period --adapter-latency --echo --report --help --version" -- "$cur")
}

complete -F _velt_flash velt-flash
complete -F _velt_image velt-image
complete -F _velt_bus_sim velt-bus-sim

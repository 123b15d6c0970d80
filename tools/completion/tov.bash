# Bash completion of tov's options: the machine options with their values
# (images, folders, the display kinds), and the program's own "mb".
_tov() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --disk|--script|--trace|--undo) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --floppy|--data|--shots) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --display) COMPREPLY=($(compgen -W "sdl headless" -- "$cur")); return ;;
    --pretend) COMPREPLY=($(compgen -W "windows xms-driver" -- "$cur")); return ;;
    --scale) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")); return ;;
    --xms-kb|--low-kb|--bad-sector|--write-budget|--raise-after-writes|mb) return ;;
  esac
  local options="--disk --read-only --report --json --undo --floppy --data --display --scale --script
    --shots --trace --xms-kb --low-kb --no-mouse --bad-sector --write-budget --raise-after-writes --pretend
    --help --version mb"
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _tov tov

# Sourced by the scripts: prints a script's help, which is its header comment whole (from the
# second line up to the first line that is not a comment), without the comment marks.
#
#   . "$(dirname "$0")/lib/help.sh"; print_help "$0"
print_help() {
  awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$1"
}

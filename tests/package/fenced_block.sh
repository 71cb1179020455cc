# fenced_block FILE NAME
#
# Prints the lines of the fenced code block that follows the line
# "<!-- test: NAME -->" in FILE (a README or a guide), without its fences,
# so that a test runs the commands exactly as the document shows them.
fenced_block() {
  awk -v mark="<!-- test: $2 -->" '$0 == mark { on = 1; next }
    on && /^```/ { if (seen) exit; seen = 1; next }
    on && seen { print }' "$1"
}

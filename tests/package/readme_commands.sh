# Sourced by the tests that run the README's commands as written.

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

# fresh_tree SOURCE DIR
#
# Makes DIR anew with a copy of the source tree in DIR/tree, as a clone
# would have it: no build directories, no demonstration sandbox, no .git.
# The commands then run there, so that what they build and leave behind
# stays out of the caller's tree.
fresh_tree() {
  rm -rf "$2"
  mkdir -p "$2/tree"
  tar -C "$1" --exclude='./build*' --exclude=./demo-sandbox --exclude=./.git -cf - . |
    tar -C "$2/tree" -xf -
}

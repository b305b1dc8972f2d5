# Prints the fenced block of language LANG that follows the README's
# marker <!-- MARK -->, for the tests that run the README as written:
#   awk -v mark=MARK -v lang=LANG -f block.awk README.md
$0 == "<!-- " mark " -->" { on = 1; next }
on && $0 == "```" lang { body = 1; next }
body && $0 == "```" { exit }
body { print }

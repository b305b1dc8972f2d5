# Sourced by the tests that need a real terminal (tmux).
# onterminal DIR COMMAND [SECONDS]: types COMMAND into a shell in a
# terminal of 160 x 40, in DIR, between the markers "started" and
# "finished" alone on their lines (typing may be echoed before the shell
# is ready; the typed line never holds a marker whole, so no wrap of it
# on the screen looks like one), and waits for it to end, at most SECONDS
# (60); leaves in DIR raw.log, all that was sent to the terminal, and
# screen.txt, the screen afterwards.
# The server's socket, by a short path: one in DIR may be too long for a
# socket's.
termsock=$(mktemp -u /tmp/kvtmux.XXXXXX)
onterminal() {
  local sock=$termsock
  tmux -S "$sock" new-session -d -x 160 -y 40 "env PS1='$ ' bash --norc --noprofile"
  tmux -S "$sock" pipe-pane -o "cat >>'$1/raw.log'"
  tmux -S "$sock" send-keys "cd '$1' && echo start''ed && $2; echo finish''ed" Enter
  for _ in $(seq $((${3:-60} * 10))); do
    tmux -S "$sock" capture-pane -p | grep -q '^finished$' && break
    sleep 0.1
  done
  tmux -S "$sock" capture-pane -p >"$1/screen.txt"
  tmux -S "$sock" kill-server
  rm -f "$sock"
}

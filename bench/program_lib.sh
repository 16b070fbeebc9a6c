# Sourced by the benchmarks that run the real program: what they share.

# The program, or a helper process, ended: SIGTERM (the program quits as on a
# window close), SIGKILL after 10 s.
stop() { # pid
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# A private copy of the program's folder in $1: the executable copied, what it
# reads linked, so the build's own config.lua is left alone.
program_folder() { # work dir, build dir
  cp "$2/lumivex" "$1/"
  for d in src libs shaders media zig; do ln -s "$2/$d" "$1/$d"; done
}

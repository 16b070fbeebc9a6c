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

# The benches' config.lua: 800x450, vsync off, at most 1000 frames a second.
bench_config() { # file, threads
  cat >"$1" <<EOF
shader_res_opt = "RES_CUSTOM"
shader_res_w = 800
shader_res_h = 450
shader_fps = 1000
vsync_status = false
shader_threads = $2
EOF
}

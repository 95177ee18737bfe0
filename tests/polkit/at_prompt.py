#!/usr/bin/python3
# Runs COMMAND as USER on a terminal of its own, so that pkexec asks for the password there, and answers it.
# usage: at_prompt.py USER ANSWER COMMAND...   (as root)
# ANSWER is the line typed at each password prompt, or EOF for the end of input (Ctrl+D)
# there, or KILL for killing the pkexec that prompts (kill -KILL from elsewhere). What the terminal showed goes to standard error; the exit status is COMMAND's
# (128 + N for signal N).
import os
import pty
import pwd
import select
import signal
import sys
import time


def kill_pkexec(root):
    """Kills every pkexec among the descendants of process ROOT."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % entry) as comm:
                name = comm.read().strip()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), name))
    todo = [root]
    while todo:
        for child, name in children.get(todo.pop(), []):
            if name == "pkexec":
                os.kill(child, signal.SIGKILL)
            todo.append(child)


user, answer, command = sys.argv[1], sys.argv[2], sys.argv[3:]
entry = pwd.getpwnam(user)
pid, terminal = pty.fork()
if pid == 0:
    os.setgroups([])
    os.setgid(entry.pw_gid)
    os.setuid(entry.pw_uid)
    os.execve(command[0], command, {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent", "LANG": "C.UTF-8"})
shown, answered = b"", 0
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    ready, _, _ = select.select([terminal], [], [], 0.5)
    if not ready:
        continue
    try:
        data = os.read(terminal, 4096)
    except OSError:   # the other side closed: COMMAND has ended
        break
    if not data:
        break
    shown += data
    if shown.count(b"Password:") > answered:
        answered += 1
        time.sleep(0.2)   # the prompt turns echo off after printing itself
        if answer == "KILL":
            kill_pkexec(pid)
        else:
            os.write(terminal, b"\x04" if answer == "EOF" else answer.encode() + b"\n")
else:
    os.kill(pid, 9)
_, status = os.waitpid(pid, 0)
sys.stderr.write(shown.decode(errors="replace").replace("\r", ""))
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))

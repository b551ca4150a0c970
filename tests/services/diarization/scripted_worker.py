#!/usr/bin/env python3
"""A stand-in speaker-label worker for the engine tests.

It speaks the worker's command lines and line protocol but does no diarization: what it prints
comes from "behaviour.json" beside it, and it records every start and request in "calls.jsonl"
there, so a test can check the command lines, the environment and the WAV file it was given.

behaviour.json:
  startup        lines printed before the ready line
  startup_raw    lines written as Latin-1 bytes before the ready line (for bytes that are not UTF-8)
  startup_sleep  seconds to wait before the ready line
  ready          print the ready line (default true); false exits after the startup lines
  ready_device   the device named in the ready line (default: the --device argument)
  replies        per request, in order (the last one repeats): lines (printed in order), sleep,
                 exit (end without answering), exit_after (end after answering, recorded as
                 {"exited": true} once the worker's input is closed), partial (text printed
                 without a newline, then a long sleep), flood (one line that never ends)
  one_shot       stdout, stderr, exit (status), sleep, flood_stdout (output that never ends),
                 stderr_bytes (that many bytes of diagnostics before the rest)
"""

import json
import os
import stat
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def behaviour():
    with open(os.path.join(HERE, "behaviour.json"), encoding="utf-8") as handle:
        return json.load(handle)


def record(entry):
    with open(os.path.join(HERE, "calls.jsonl"), "a", encoding="utf-8") as handle:
        handle.write(json.dumps(entry) + "\n")


def wav_facts(path):
    try:
        info = os.stat(path)
        return {"wav_exists": True, "wav_mode": stat.S_IMODE(info.st_mode), "wav_bytes": info.st_size}
    except OSError:
        return {"wav_exists": False}


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def flood(stream):
    chunk = b"x" * (1 << 20)
    try:
        while True:
            stream.write(chunk)
            stream.flush()
    except BrokenPipeError:
        os._exit(1)


def argument(name, default=None):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def serve(plan):
    for line in plan.get("startup", []):
        say(line)
    for line in plan.get("startup_raw", []):
        sys.stdout.buffer.write(line.encode("latin-1") + b"\n")
        sys.stdout.flush()
    time.sleep(plan.get("startup_sleep", 0))
    if not plan.get("ready", True):
        return 0
    say(json.dumps({"ready": True, "device": plan.get("ready_device", argument("--device"))}))
    replies = plan.get("replies", [{"lines": ['{"ok": true, "turns": []}']}])
    index = 0
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        request = json.loads(line)
        entry = {"request": line}
        entry.update(wav_facts(request["audio_path"]))
        record(entry)
        reply = replies[min(index, len(replies) - 1)]
        index += 1
        time.sleep(reply.get("sleep", 0))
        if reply.get("exit"):
            return 0
        if "partial" in reply:
            sys.stdout.write(reply["partial"])
            sys.stdout.flush()
            time.sleep(60)
        if reply.get("flood"):
            flood(sys.stdout.buffer)
        for out in reply.get("lines", []):
            say(out)
        if reply.get("exit_after"):
            # Nobody reads the next request from here on; the record tells the test so.
            os.close(0)
            record({"exited": True})
            return 0
    return 0


def one_shot(plan):
    step = plan.get("one_shot", {})
    record(wav_facts(sys.argv[1]))
    time.sleep(step.get("sleep", 0))
    if step.get("flood_stdout"):
        flood(sys.stdout.buffer)
    left = step.get("stderr_bytes", 0)
    while left > 0:
        sys.stderr.write("d" * min(left, 1 << 20))
        left -= 1 << 20
    sys.stderr.write(step.get("stderr", ""))
    sys.stdout.write(step.get("stdout", ""))
    return step.get("exit", 0)


def main():
    plan = behaviour()
    keys = ("HF_HOME", "HF_HUB_OFFLINE", "PYTHONNOUSERSITE")
    record({"argv": sys.argv[1:], "script": os.path.basename(__file__),
            "env": {key: os.environ.get(key) for key in keys},
            "env_names": sorted(os.environ), "cwd": os.getcwd(), "pid": os.getpid(),
            "descriptors": sorted(int(fd) for fd in os.listdir("/proc/self/fd"))})
    return serve(plan) if "--server" in sys.argv else one_shot(plan)


if __name__ == "__main__":
    sys.exit(main())

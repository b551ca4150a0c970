#!/usr/bin/env python3
"""Run a local pyannote diarization experiment on a WAV file.

Three modes: a persistent server that keeps the pipeline loaded and answers one JSON request per
input line ("--server"), one file with a single JSON object as output ("--json"), and one file with
a short text summary for trying the pipeline by hand.
"""

import argparse
import contextlib
import inspect
import json
import os
import sys
import time
import warnings
import wave
from collections import OrderedDict
from typing import Any, Dict, List, Optional

import numpy as np
import torch
from pyannote.audio import Pipeline

DEFAULT_MODEL = "pyannote-community/speaker-diarization-community-1"


def parse_args(argv: Optional[List[str]] = None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Run a local pyannote diarization experiment on a WAV file.")
    parser.add_argument("audio_path", nargs="?", help="WAV file to diarize")
    parser.add_argument("--model", default=DEFAULT_MODEL, help="Hugging Face model id or local pyannote pipeline path")
    parser.add_argument("--num-speakers", type=int, default=None,
                        help="Exact speaker count. Omit to let pyannote estimate it.")
    parser.add_argument("--min-speakers", type=int, default=None, help="Lower bound for the speaker estimate")
    parser.add_argument("--max-speakers", type=int, default=None, help="Upper bound for the speaker estimate")
    parser.add_argument("--token", default=None, help="Access token for the model hub")
    parser.add_argument("--device", choices=["cpu", "mps", "auto"], default="cpu", help="Where the pipeline runs")
    parser.add_argument("--json", action="store_true", help="Emit machine-readable JSON only")
    parser.add_argument("--server", action="store_true", help="Keep pipeline loaded and serve JSON-line requests")
    parser.add_argument("--merge-gap", type=float, default=0.35,
                        help="Largest gap in seconds across which turns of one speaker are merged")
    parser.add_argument("--min-turn", type=float, default=0.30,
                        help="Drop diarization turns shorter than this many seconds")
    args = parser.parse_args(argv)
    if not args.server and not args.audio_path:
        parser.error("audio_path is required unless --server is used")
    return args


def machine_mode(args: argparse.Namespace) -> bool:
    return bool(args.server or args.json)


def emit(args: argparse.Namespace, message: str) -> None:
    stream = sys.stderr if machine_mode(args) else sys.stdout
    print(message, file=stream, flush=True)


def dumps(value: Any) -> str:
    return json.dumps(value, ensure_ascii=True)


def resolve_token(args: argparse.Namespace) -> Optional[str]:
    if args.token:
        return args.token
    for name in ("HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "PYANNOTE_AUTH_TOKEN"):
        value = os.environ.get(name)
        if value:
            return value
    return None


def resolve_device(requested: str) -> str:
    if requested != "auto":
        return requested
    backends = getattr(torch, "backends", None)
    mps = getattr(backends, "mps", None)
    if mps is not None and mps.is_available():
        return "mps"
    return "cpu"


def wav_info(path: str) -> Dict[str, Any]:
    with wave.open(path, "rb") as wav:
        frames = wav.getnframes()
        rate = wav.getframerate()
        return {"frames": frames, "rate": rate, "channels": wav.getnchannels(),
                "duration": frames / float(rate) if rate else 0.0}


def load_waveform_input(path: str) -> Dict[str, Any]:
    with wave.open(path, "rb") as wav:
        width = wav.getsampwidth()
        channels = wav.getnchannels()
        rate = wav.getframerate()
        frames = wav.readframes(wav.getnframes())
    if width == 1:
        samples = (np.frombuffer(frames, dtype=np.uint8).astype(np.float32) - 128.0) / 128.0
    elif width == 2:
        samples = np.frombuffer(frames, dtype="<i2").astype(np.float32) / 32768.0
    elif width == 4:
        samples = np.frombuffer(frames, dtype="<i4").astype(np.float32) / 2147483648.0
    else:
        raise ValueError("unsupported WAV sample width: {} bytes".format(width))
    if channels > 1:
        samples = samples.reshape(-1, channels).mean(axis=1)
    waveform = torch.from_numpy(np.ascontiguousarray(samples, dtype=np.float32)).reshape(1, -1)
    return {"waveform": waveform, "sample_rate": rate, "uri": os.path.basename(path)}


def speaker_count_kwargs(num_speakers: Optional[int], min_speakers: Optional[int],
                         max_speakers: Optional[int]) -> Dict[str, int]:
    if num_speakers is not None and num_speakers > 0:
        return {"num_speakers": num_speakers}
    kwargs = {}
    if min_speakers is not None and min_speakers > 0:
        kwargs["min_speakers"] = min_speakers
    if max_speakers is not None and max_speakers > 0:
        kwargs["max_speakers"] = max_speakers
    return kwargs


def resolve_annotation(result: Any) -> Any:
    exclusive = getattr(result, "exclusive_speaker_diarization", None)
    if exclusive is not None:
        return exclusive
    regular = getattr(result, "speaker_diarization", None)
    if regular is not None:
        return regular
    return result


def merge_turns(turns: List[Dict[str, Any]], merge_gap: float) -> List[Dict[str, Any]]:
    merged: List[Dict[str, Any]] = []
    for turn in turns:
        if merged and merged[-1]["speaker"] == turn["speaker"] and turn["start"] - merged[-1]["end"] <= merge_gap:
            merged[-1]["end"] = max(merged[-1]["end"], turn["end"])
        else:
            merged.append(dict(turn))
    return merged


def diarize_audio(pipeline: Any, device: str, audio_path: str, num_speakers: Optional[int],
                  min_speakers: Optional[int], max_speakers: Optional[int], min_turn: float,
                  merge_gap: float) -> "OrderedDict[str, Any]":
    info = wav_info(audio_path)
    started = time.perf_counter()
    audio = load_waveform_input(audio_path)
    result = pipeline(audio, **speaker_count_kwargs(num_speakers, min_speakers, max_speakers))
    elapsed = time.perf_counter() - started

    mapped_speaker: Dict[str, int] = {}
    source_of: Dict[int, str] = {}
    turns: List[Dict[str, Any]] = []
    for segment, _, label in resolve_annotation(result).itertracks(yield_label=True):
        start, end = float(segment.start), float(segment.end)
        if end - start < min_turn:
            continue
        label = str(label)
        if label not in mapped_speaker:
            mapped_speaker[label] = len(mapped_speaker) + 1
            source_of[mapped_speaker[label]] = label
        turns.append({"start": start, "end": end, "speaker": mapped_speaker[label], "source": label})
    turns.sort(key=lambda turn: (turn["start"], turn["end"]))
    merged = merge_turns(turns, merge_gap)

    out: "OrderedDict[str, Any]" = OrderedDict()
    out["audio_path"] = audio_path
    out["duration_secs"] = info["duration"]
    out["elapsed_secs"] = elapsed
    out["device"] = device
    out["speaker_count"] = len(mapped_speaker)
    out["filtered_turn_count"] = len(turns)
    out["merged_turn_count"] = len(merged)
    out["turns"] = [OrderedDict([("speaker", turn["speaker"]), ("source", source_of[turn["speaker"]]),
                                 ("start_ms", int(round(turn["start"] * 1000.0))),
                                 ("end_ms", int(round(turn["end"] * 1000.0)))]) for turn in merged]
    return out


def load_pipeline(args: argparse.Namespace, token: Optional[str]) -> Any:
    keyword = "use_auth_token"
    try:
        if "token" in inspect.signature(Pipeline.from_pretrained).parameters:
            keyword = "token"
    except (TypeError, ValueError):
        pass
    return Pipeline.from_pretrained(args.model, **{keyword: token})


def optional_int(value: Any) -> Optional[int]:
    return None if value is None else int(value)


def serve(args: argparse.Namespace, pipeline: Any, device: str) -> int:
    print(dumps(OrderedDict([("ready", True), ("device", device)])), flush=True)
    for raw in sys.stdin:
        line = raw.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
            result = diarize_audio(
                pipeline, device, request["audio_path"],
                optional_int(request.get("num_speakers", args.num_speakers)),
                optional_int(request.get("min_speakers", args.min_speakers)),
                optional_int(request.get("max_speakers", args.max_speakers)),
                float(request.get("min_turn", args.min_turn)),
                float(request.get("merge_gap", args.merge_gap)))
            reply: "OrderedDict[str, Any]" = OrderedDict([("ok", True)])
            reply.update(result)
        except Exception as error:  # a bad request never ends the server
            reply = OrderedDict([("ok", False), ("error", str(error))])
        print(dumps(reply), flush=True)
    return 0


def print_summary(result: Dict[str, Any]) -> None:
    print("elapsed={:.2f}s raw_turns={} merged_turns={} speakers={}".format(
        result["elapsed_secs"], result["filtered_turn_count"], result["merged_turn_count"], result["speaker_count"]))
    per_speaker: Dict[int, Dict[str, Any]] = {}
    for turn in result["turns"]:
        entry = per_speaker.setdefault(turn["speaker"], {"turns": 0, "speech": 0.0, "source": turn["source"]})
        entry["turns"] += 1
        entry["speech"] += max(0.0, (turn["end_ms"] - turn["start_ms"]) / 1000.0)
    for speaker in sorted(per_speaker):
        entry = per_speaker[speaker]
        print("speaker_{}: turns={} speech={:.2f}s source={}".format(
            speaker, entry["turns"], entry["speech"], entry["source"]))
    print("turns:")
    for turn in result["turns"]:
        print("{:8.2f} {:8.2f} speaker_{} source={}".format(
            turn["start_ms"] / 1000.0, turn["end_ms"] / 1000.0, turn["speaker"], turn["source"]))


def main(argv: Optional[List[str]] = None) -> int:
    args = parse_args(argv)
    if args.audio_path:
        info = wav_info(args.audio_path)
        emit(args, "audio={}".format(args.audio_path))
        emit(args, "duration={:.2f}s samplerate={} channels={}".format(info["duration"], info["rate"],
                                                                      info["channels"]))
    token = resolve_token(args)
    emit(args, "model={}".format(args.model))
    emit(args, "token=yes" if token else "token=no")
    warnings.filterwarnings("ignore", category=UserWarning)

    # In the machine modes standard output carries JSON only.
    quiet = contextlib.redirect_stdout(sys.stderr) if machine_mode(args) else contextlib.nullcontext()
    with quiet:
        pipeline = load_pipeline(args, token)
    if pipeline is None:
        emit(args, "failed: pipeline did not load. If this is a gated Hugging Face model, accept the model terms "
                   "and set HF_TOKEN.")
        return 2
    device = resolve_device(args.device)
    pipeline.to(torch.device(device))
    emit(args, "device={}".format(device))

    if args.server:
        return serve(args, pipeline, device)
    quiet = contextlib.redirect_stdout(sys.stderr) if args.json else contextlib.nullcontext()
    with quiet:
        result = diarize_audio(pipeline, device, args.audio_path, args.num_speakers, args.min_speakers,
                               args.max_speakers, args.min_turn, args.merge_gap)
    if args.json:
        out: "OrderedDict[str, Any]" = OrderedDict([("model", args.model)])
        out.update(result)
        print(dumps(out), flush=True)
    else:
        print_summary(result)
    return 0


if __name__ == "__main__":
    sys.exit(main())

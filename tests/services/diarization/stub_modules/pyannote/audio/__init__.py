"""A pipeline that answers scripted tracks and records how it was called.

pipeline.json (beside the stub folders): tracks [[start, end, label], ...], load_output (printed
while loading), call_output (printed while diarizing), fail_load (the loader returns None),
fail_call (the error raised by a call).
"""

import json
import os

HERE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _plan():
    with open(os.path.join(HERE, "pipeline.json"), encoding="utf-8") as handle:
        return json.load(handle)


def _record(entry):
    with open(os.path.join(HERE, "pipeline_calls.jsonl"), "a", encoding="utf-8") as handle:
        handle.write(json.dumps(entry) + "\n")


class _Segment:
    def __init__(self, start, end):
        self.start = start
        self.end = end


class _Annotation:
    def __init__(self, tracks):
        self.tracks = tracks

    def itertracks(self, yield_label=False):
        for index, (start, end, label) in enumerate(self.tracks):
            yield _Segment(start, end), index, label


class _Result:
    def __init__(self, tracks):
        self.speaker_diarization = _Annotation(tracks)


class Pipeline:
    def __init__(self, plan):
        self.plan = plan
        self.device = None

    @classmethod
    def from_pretrained(cls, model, token=None):
        plan = _plan()
        _record({"load": model, "token": token})
        if plan.get("load_output"):
            print(plan["load_output"])
        if plan.get("fail_load"):
            return None
        return cls(plan)

    def to(self, device):
        self.device = device
        return self

    def __call__(self, audio, **kwargs):
        samples = audio["waveform"].values
        _record({"kwargs": kwargs, "sample_rate": audio["sample_rate"], "uri": audio["uri"],
                 "samples": [round(v, 4) for v in samples[:4]], "count": len(samples)})
        if self.plan.get("call_output"):
            print(self.plan["call_output"])
        if self.plan.get("fail_call"):
            raise RuntimeError(self.plan["fail_call"])
        return _Result(self.plan.get("tracks", []))

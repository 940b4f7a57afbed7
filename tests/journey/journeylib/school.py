"""What the demo school saw: its request log and the files it received."""

import glob
import json
import math
import os
import subprocess
import urllib.request

from .processes import JourneyError, wait_until


class School:
    def __init__(self, session):
        self.session = session

    def requests(self):
        try:
            with open(self.session.requests_file, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def seq(self):
        """The number of the last request so far (to look only at later ones)."""
        rows = self.requests()
        return rows[-1]["seq"] if rows else 0

    def find(self, path, after=0, where=None):
        return [r for r in self.requests()
                if r["seq"] > after and r["path"] == path and (where is None or where(r))]

    def wait_request(self, path, after=0, where=None, timeout=60, what=None):
        """The first request to that path after the given sequence number."""
        return wait_until(lambda: (self.find(path, after, where) or [None])[0], timeout,
                          what or "a request to %s" % path, interval=0.2)

    @staticmethod
    def field(request, name):
        """A form field or a text part of a multipart request."""
        for key, value in request.get("form", []):
            if key == name:
                return value
        for part in request.get("parts", []):
            if part["name"] == name and not part.get("fileName"):
                return part.get("text")
        return None

    @staticmethod
    def file_part(request, name):
        for part in request.get("parts", []):
            if part["name"] == name and part.get("fileName"):
                return part
        return None

    def uploaded(self, pattern, timeout=30):
        """The stored upload whose path under the school matches the pattern."""
        def look():
            hits = sorted(glob.glob(os.path.join(self.session.uploads_dir, pattern)))
            return hits[-1] if hits else None
        return wait_until(look, timeout, "an uploaded file %s" % pattern)

    def post(self, path, fields):
        """Something the school's other side does (a student writes)."""
        data = "&".join("%s=%s" % (k, urllib.request.quote(str(v))) for k, v in fields.items()).encode()
        req = urllib.request.Request(self.session.base + path, data=data,
                                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(req, timeout=30) as r:
            return json.loads(r.read().decode())


def probe(path):
    """ffprobe's view of a media file: {"format": ..., "streams": [...]}."""
    done = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if done.returncode != 0:
        raise JourneyError("ffprobe cannot read %s: %s" % (path, done.stderr.decode(errors="replace")))
    return json.loads(done.stdout.decode())


def streams(info, kind):
    return [s for s in info.get("streams", []) if s.get("codec_type") == kind]


def duration(info):
    return float(info.get("format", {}).get("duration", "nan"))


def sound_onset(path, rate=8000, level=1000):
    """Seconds from the start of the recorded sound to its first loud 10 ms
    (a sample above level); None when it is silent throughout."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(rate),
                           "-f", "s16le", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise JourneyError("ffmpeg cannot decode %s: %s" % (path, done.stderr.decode(errors="replace")))
    raw = done.stdout
    for i in range(0, len(raw) - 1, 2):
        if abs(int.from_bytes(raw[i:i + 2], "little", signed=True)) > level:
            return (i // 2) / rate
    return None


def sound_tail(path, rate=8000, level=1000):
    """Seconds from the recorded sound's last loud sample (above level) to
    its end; None when it is silent throughout."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(rate),
                           "-f", "s16le", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise JourneyError("ffmpeg cannot decode %s: %s" % (path, done.stderr.decode(errors="replace")))
    raw = done.stdout
    count = len(raw) // 2
    for i in range(count - 1, -1, -1):
        if abs(int.from_bytes(raw[2 * i:2 * i + 2], "little", signed=True)) > level:
            return (count - 1 - i) / rate
    return None


def tone_share(path, hz=440, rate=8000):
    """Share of the recorded sound's energy (loud parts) that a tone of hz
    holds: close to 1 when the microphone's tone is what was recorded."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", str(rate),
                           "-f", "s16le", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise JourneyError("ffmpeg cannot decode %s: %s" % (path, done.stderr.decode(errors="replace")))
    raw = done.stdout
    samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw) - 1, 2)]
    window = rate // 2
    shares = []
    c = 2 * math.cos(2 * math.pi * hz / rate)
    for start in range(0, len(samples) - window + 1, window):
        chunk = samples[start:start + window]
        energy = sum(s * s for s in chunk)
        if energy / window < 1000 ** 2:
            continue  # silence (a pause, the start)
        s1 = s2 = 0.0
        for s in chunk:
            s0 = s + c * s1 - s2
            s2, s1 = s1, s0
        amplitude = 2 * math.sqrt(max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / window
        shares.append(amplitude * amplitude / 2 / (energy / window))
    if not shares:
        return 0.0
    shares.sort()
    return shares[len(shares) // 2]

"""Screenshots of the journey's display, kept in the build folder, and their pixels."""

import os
import re
import subprocess

from .processes import JourneyError


class Shot:
    """One screenshot: its PNG file and its RGB pixels."""

    def __init__(self, path, pixels, size):
        self.path = path
        self.pixels = pixels
        self.width, self.height = size

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.pixels[i:i + 3])

    def near(self, x, y, colour, radius=3, tolerance=40):
        """True when a pixel within radius of (x, y) has about that colour."""
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                p = self.pixel(x + dx, y + dy)
                if all(abs(a - b) <= tolerance for a, b in zip(p, colour)):
                    return True
        return False

    def count(self, rect, colour, tolerance=40):
        x0, y0, w, h = rect
        n = 0
        for y in range(max(0, y0), min(self.height, y0 + h)):
            for x in range(max(0, x0), min(self.width, x0 + w)):
                p = self.pixel(x, y)
                if all(abs(a - b) <= tolerance for a, b in zip(p, colour)):
                    n += 1
        return n


class Screen:
    def __init__(self, session):
        self.session = session
        self.count = 0

    def shot(self, label):
        """Takes a screenshot as NN-label.png in the journey's folder."""
        self.count += 1
        label = re.sub(r"[^\w\u4e00-\u9fff-]+", "-", label).strip("-")
        path = os.path.join(self.session.out_dir, "%02d-%s.png" % (self.count, label))
        w, h = self.session.screen_size
        args = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "%dx%d" % (w, h),
                "-i", self.session.display, "-frames:v", "1", "-map", "0:v", path,
                "-map", "0:v", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]
        done = subprocess.run(args, env=self.session.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        if done.returncode != 0 or len(done.stdout) != w * h * 3:
            raise JourneyError("screenshot failed: %s" % done.stderr.decode(errors="replace"))
        return Shot(path, done.stdout, (w, h))

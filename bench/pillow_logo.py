# The logo steps in Pillow, for comparison: decode, resize with LANCZOS, grey, threshold, pack.
# Usage: pillow_logo.py <png file> <width> <runs>; prints the median seconds of one run.
import io
import statistics
import sys
import time

from PIL import Image

path, width, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
dots = [1 if v < 128 else 0 for v in range(256)]


def logo():
    image = Image.open(io.BytesIO(data))
    image.load()
    height = round(width * image.height / image.width)
    grey = image.resize((width, height), Image.LANCZOS).convert("L")
    return grey.point(dots, "1").tobytes()


times = []
for _ in range(runs):
    start = time.perf_counter()
    logo()
    times.append(time.perf_counter() - start)
print(statistics.median(times))
